// The help texts: data\language\help.txt, one topic after each backslash line:
// the agreement of the first start and one topic for each help button of the
// options pages and the multiplayer screens.
#include "help_texts.h"

#include "platform/files.h"

#include <cstdio>

namespace {

// Adjacent literals join into one string with nothing put between them, so every source line
// carries its own \n; leave one out and two lines of help run together, or a topic's name line
// swallows the first line of its text. A backslash has to be doubled here: "\\mip_bias\n" reaches
// the file as one backslash, the name and a line feed, and that line also ends the tex_filter
// topic before it. A lone "\n" is a blank line between paragraphs. The string opens with a topic
// line, so no text stands outside a topic.
constexpr const char* kHelpText =
    "\\agreement\n"
    "TVN is free to use for driving, practising and racing with others.\n"
    "\n"
    "You may share replays, setups, layouts and screenshots you made with it.\n"
    "Do not use it to harm other players: no cheating in online races, no\n"
    "offensive names or messages, and no attacks on hosts or the master server.\n"
    "\n"
    "TVN comes without any warranty. Choose \"agree\" to go on, or \"exit\" to\n"
    "leave the program.\n"
    "\\tex_filter\n"
    "Texture filtering smooths textures seen at a shallow angle, such as the\n"
    "road far ahead of the car.\n"
    "\n"
    "none : the cheapest filtering; distant road markings shimmer and blur.\n"
    "1x : ordinary filtering between the texture's sizes.\n"
    "2x and more : anisotropic filtering; the road stays sharp into the\n"
    "distance. Higher values cost more of the graphics card's time.\n"
    "\n"
    "Only the values your graphics card can use are offered.\n"
    "\\mip_bias\n"
    "Mip bias chooses how soon a texture is drawn from a smaller copy of\n"
    "itself as it gets further away.\n"
    "\n"
    "0 uses the smaller copies as early as the graphics card would. Negative\n"
    "values keep the larger copies longer: textures look sharper, but they can\n"
    "shimmer while the car moves.\n"
    "\n"
    "There is one value for each kind of texture: the interface and its texts,\n"
    "objects and walls, grass and gravel, and the road surfaces.\n"
    "\\comp_full\n"
    "Car and helmet skins can be drawn from compressed copies or from the\n"
    "full pictures.\n"
    "\n"
    "compressed : each painted skin is converted once to a compressed copy in\n"
    "data/skins_dds, which loads faster and takes a quarter of the texture\n"
    "memory. New or changed skins are converted when you open the skin list.\n"
    "\n"
    "full : the painted pictures in data/skins are used as they are. They\n"
    "look a little better but need more texture memory.\n"
    "\\shadow_gen\n"
    "Shadow generation chooses how the shadow pictures of the cars are made\n"
    "before they are laid on the track and the objects around them.\n"
    "\n"
    "default : the pictures are drawn large and shrunk twice, which gives soft\n"
    "shadow edges.\n"
    "alternate : they are shrunk once; the edges are sharper and a little\n"
    "quicker to make. Try it when car shadows look wrong on your graphics card.\n"
    "\\skin_info\n"
    "High resolution skins are downloaded at twice the size of the normal\n"
    "ones: 1024 x 1024 for cars and 512 x 512 for helmets.\n"
    "\n"
    "They look sharper, but each one takes four times as long to download and\n"
    "four times the texture memory. With many cars in a race that can be more\n"
    "than your graphics card holds, and the game then runs more slowly.\n"
    "\n"
    "Choose \"OK\" to use high resolution skins, or \"cancel\" to keep the\n"
    "setting you had.\n"
    "\\master_help\n"
    "TVN could not reach the master server, which keeps the list of hosts.\n"
    "\n"
    "Check that this computer is connected to the internet and that no\n"
    "firewall stops TVN from making connections. The master server's port can\n"
    "be set with the \"Master Port\" setting in cfg.txt.\n"
    "\n"
    "You can still join a host whose address you know, and race on your local\n"
    "network.\n"
    "\\con_wind\n"
    "Window while connecting : while TVN connects to a host or downloads skins\n"
    "it can switch from full screen to a window, so that you can use other\n"
    "programs while you wait.\n"
    "\n"
    "SHIFT + F4 switches between full screen and a window at any time.\n"
    "\\use_master\n"
    "Visibility chooses who can find your host.\n"
    "\n"
    "local : only computers on your local network see the host.\n"
    "internet : the host is listed on the master server, so that everybody can\n"
    "find it and join.\n"
    "hidden : the host is not listed; guests join with its address.\n"
    "\n"
    "Internet and hidden hosts need a connection to the master server.\n";

} // namespace

// Writes the whole string in one go and returns true only when the open, the write and the close
// have all succeeded. The message below covers a failed open; a failed write or close is told by
// the return value alone.
bool WriteHelpTexts() {
    // The path is relative, so the working folder must be the one that holds data. Binary mode
    // keeps each \n a single line feed, where text mode on Windows would write a carriage return
    // before it.
    FILE* file = platform::OpenFile("data\\language\\help.txt", "wb");
    if (!file) {
        std::fprintf(stderr, "tvn_databuilder: cannot write the help texts\n");
        return false;
    }
    // The result is kept instead of returned at once, so that the file is closed after a failed
    // write too. fputs stops at the terminating zero and adds no line end, which is why the last
    // help line brings its own.
    bool ok = std::fputs(kHelpText, file) >= 0;
    // fclose stands first because && skips its right side when the left is false: with ok tested
    // first, a failed write would leave the file open. Closing also flushes the buffer, so a full
    // disk may show only here: fputs succeeds, fclose returns nonzero, and the result is false.
    return std::fclose(file) == 0 && ok;
}
