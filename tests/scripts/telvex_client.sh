# shellcheck shell=bash
# A control client in bash, as a small outside program would be: packets are
# written byte by byte from the protocol's layouts and what the server sends
# is cut into packets by their size bytes. Sourced by the program tests.

# Packets as bytes: size, type, request id, subtype, then the fields.
bytes() { printf "$(printf '\\x%02x' "$@")"; }
zeros() { head -c "$1" /dev/zero; }

# The init packet (44 bytes): request id $1 (nonzero asks for the version),
# flags $2 (0x20: the car packets every interval), interval $3 in ms, client
# name $4 (at most 15 characters); no UDP port, prefix or password.
vx_init() {
  local name="${4:0:15}"
  bytes 44 1 "$1" 0 0 0 $(($2 & 255)) $(($2 >> 8)) 0 0 $(($3 & 255)) $(($3 >> 8))
  zeros 16
  printf '%s' "$name"
  zeros $((16 - ${#name}))
}

# What the server sent, as kept in file $1: one packet a line, its bytes as
# decimal numbers (a packet cut short at the end is left out).
vx_packets() {
  od -An -tu1 -v "$1" | awk '{
      for (i = 1; i <= NF; ++i) {
        if (left > 0) { line = line " " $i; if (--left == 0) print line; continue }
        if ($i == 0) exit
        line = $i
        left = $i - 1
      }
    }'
}
