// The host's command processor: slash commands that change the host's race
// settings, typed here, sent by a guest or by an outside program. Of its
// words the race settings and the hidden message to outside programs are
// here; any other word is left to the chat.

#include "net/net.h"

#include "core/base/config.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/net_local.h"
#include "net/session.h"
#include "race/game_session.h"
#include "race/outside_reports.h"
#include "race/race.h"
#include "race/race_record.h"
#include "race/race_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

int Refuse(int reason, char* reply, size_t size) {
    BoundedCopy(reply, UiText(reason), size);
    return 2;
}

bool IsAdmin(int connection) {
    return connection == 0 || ConnectionIsAdmin(connection);
}

// qual, laps, hours, wind: a setting packet, flushed at once. A guest
// without admin rights changes them only where the host lets guests choose
// (its "select" rule) and never during a game.
int RaceSetting(const char* word, const char* value, int connection, char* reply, size_t size) {
    constexpr int kHostFlagSelect = 0x2;
    if (!IsAdmin(connection) && (CurrentGame || !(Config.mpFlags & kHostFlagSelect)))
        return Refuse(45, reply, size);
    if (!value[0]) return Refuse(40, reply, size);
    const int n = std::atoi(value);
    if (strcasecmp(word, "qual") == 0) {
        QueueQualifyLength(n < 0 ? 0 : n);
    } else if (strcasecmp(word, "laps") == 0) {
        if (n < 0 || n > 1000) return Refuse(47, reply, size);
        QueueRaceLength(n <= 100 ? n : std::min((n - 100) / 10 + 100, 190));
    } else if (strcasecmp(word, "hours") == 0) {
        if (n < 1 || n > 48) return Refuse(47, reply, size);
        QueueRaceLength(n + 190);
    } else {
        QueueRaceWind(n);
    }
    return 1;
}

} // namespace

int HostCommand(const char* text, int connection, char* reply, size_t size) {
    char word[16] = {};
    int n = 0;
    while (text[n] && text[n] != ' ' && text[n] != '=' && n < 15) {
        word[n] = text[n];
        ++n;
    }
    const char* rest = text + n;
    while (*rest == ' ' || *rest == '=') ++rest;
    if (strcasecmp(word, "me") == 0) return 0;
    if (strcasecmp(word, "i") == 0) {
        if (!OutsideReports.listening || !OutsideReports.listening())
            return Refuse(38, reply, size);
        if (!rest[0]) return Refuse(40, reply, size);
        ReportOutside(OutsideEvent::HiddenMessage, -1, SessionConnectionId(connection),
                      ConnectionPlayerId(connection), 0, rest);
        return 1;
    }
    for (const char* setting : {"qual", "laps", "hours", "wind"})
        if (strcasecmp(word, setting) == 0) return RaceSetting(word, rest, connection, reply, size);
    return 0;
}
