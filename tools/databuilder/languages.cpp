// The language files besides English (which the program writes itself at
// every start): data\language\Deutsch.txt, the texts of the first start, the
// entry screen, the options menu and the controls in German. A key the
// program does not have, or a text too long for its entry, stops the build.
#include "languages.h"

#include "core/base/ui_text_local.h"
#include "platform/files.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One row of a language table. WriteLanguage checks each row against UiTextTable before it goes
// into the file.
struct Translation {
    // Compared with strcmp, so it must match the program's key exactly, upper and lower case
    // included.
    const char* key;
    // Letters outside ASCII are hex escapes. Where the next letter is itself a hex digit the
    // literal is split, as in "zur\xFC""ck": unsplit, the escape would take the c as a further
    // digit.
    const char* text; ///< code page 1252
};

// clang-format off
const Translation German[] = {
    {"tx_codepage", "1252"},
    {"tx_langname", "Deutsch"},
    {"tx_noun_adj", "an"},
    {"3g_tr_selct", "Training"},
    {"3g_tr_title", "Lektion w\xE4hlen"},
    {"3a_spselect", "Einzelspieler"},
    {"3a_tit_sply", "Einzelspieler"},
    {"3a_mpselect", "Mehrspieler"},
    {"3a_tit_mply", "Mehrspieler"},
    {"3a_hlselect", "Hotlapping"},
    {"3a_opselect", "Optionen"},
    {"3g_repl_sel", "Wiederholungen"},
    {"3a_tit_sprs", "Einzelspieler-Wiederholungen"},
    {"3a_tit_mprs", "Mehrspieler-Wiederholungen"},
    {"3a_exit_btn", "beenden"},
    {"3a_next_btn", "weiter"},
    {"3g_agre_btn", "zustimmen"},
    {"3a_exitprog", "TVN beenden?"},
    {"3h_num_tips", "%d Tipps"},
    {"3h_tip_pesc", "Dr\xFC""cke ^7ESC^8 im Startmen\xFC oder im Rennen f\xFCr eine Liste der M\xF6glichkeiten"},
    {"3h_tip_prst", "Dr\xFC""cke ^7T^8, um auf einem Mehrspieler-Host eine Nachricht zu schreiben"},
    {"3h_tip_ffwr", "Ein Lenkrad mit Force Feedback wird empfohlen"},
    {"3h_tip_rtcg", "Geh beim Schalten vom Gas, damit die Kupplung nicht \xFC""berhitzt"},
    {"3h_tip_brak", "Bremse rechtzeitig, wenn du dich einer Kurve n\xE4herst..."},
    {"3a_leavgame", "Spiel verlassen"},
    {"3a_playrbtn", "Fahrer"},
    {"3a_garagbtn", "Garage"},
    {"3a_trackbtn", "Strecke"},
    {"3a_tit_trak", "Strecke w\xE4hlen"},
    {"3a_new_butt", "Neu"},
    {"3a_del_butt", "L\xF6schen"},
    {"3a_sel_skin", "Lackierung w\xE4hlen"},
    {"3a_rght_brk", "[rechts]"},
    {"3a_left_brk", "[links]"},
    {"3a_plyrname", "Fahrername :"},
    {"3g_otherply", "Andere Fahrer :"},
    {"3a_numplate", "Kennzeichen :"},
    {"3a_poschoos", "Fahrerposition :"},
    {"3a_speedcho", "Geschwindigkeit :"},
    {"3a_pressure", "Reifendruck :"},
    {"3g_adnewply", "neuen Fahrer anlegen"},
    {"3g_enterply", "Name des neuen Fahrers"},
    {"3g_plyexist", "Diesen Fahrer gibt es schon"},
    {"3g_newnamex", "Neuer Name f\xFCr den Fahrer : %s"},
    {"3a_hlpbrake", "Bremshilfe :"},
    {"3a_msbutt_1", "Tasten 1"},
    {"3a_mdbutt_2", "Tasten 2"},
    {"3e_kbt_mous", "[Maus lenkt]"},
    {"3e_kbt_nohe", "[Tastatur - ohne Hilfe]"},
    {"3e_kbt_stab", "[Tastatur - stabilisiert]"},
    {"3a_kasteerl", "Links lenken"},
    {"3a_kasteerr", "Rechts lenken"},
    {"3a_kaaccelk", "Gas geben"},
    {"3a_kabrakek", "Bremsen"},
    {"3a_kashiftu", "Hochschalten"},
    {"3a_kashiftd", "Runterschalten"},
    {"3a_kaclutch", "Kupplung"},
    {"3a_kahandbr", "Handbremse"},
    {"3a_kahornkk", "Hupe"},
    {"3a_kaflashk", "Lichthupe"},
    {"3a_karesetk", "Auto zur\xFC""cksetzen"},
    {"3h_kaigniti", "Z\xFCndung"},
    {"3a_mouse_kb", "Maus / Tastatur"},
    {"3a_wheel_js", "Lenkrad / Joystick"},
    {"3a_kbsteero", "Tastaturlenkung :"},
    {"3a_heyb_hdr", "Tastatur"},
    {"3a_reskeysh", "reservierte Tasten"},
    {"3a_sel_audi", "Audio"},
    {"3a_tit_audi", "Optionen - Audio"},
    {"3a_sel_scrn", "Bildschirm"},
    {"3a_tit_scrn", "Optionen - Bildschirm"},
    {"3a_sel_grfx", "Grafik"},
    {"3a_tit_grfx", "Optionen - Grafik"},
    {"3a_sel_view", "Ansicht"},
    {"3a_tit_view", "Optionen - Ansicht"},
    {"3a_sel_disp", "Anzeige"},
    {"3a_tit_disp", "Optionen - Anzeige"},
    {"3a_sel_plyr", "Fahrer"},
    {"3a_tit_plyr", "Optionen - Fahrer"},
    {"3a_sel_cont", "Steuerung"},
    {"3a_tit_cont", "Optionen - Steuerung"},
    {"3a_sel_game", "Spiel"},
    {"3a_tit_game", "Optionen - Spiel"},
    {"3a_sel_misc", "Sonstiges"},
    {"3a_tit_misc", "Optionen - Sonstiges"},
    {"3a_wlcm_tvn", "Willkommen bei Tarvolan"},
    {"3a_agre_tvn", "Vereinbarung"},
    {"3a_cancelbt", "abbrechen"},
    {"3a_backbutt", "zur\xFC""ck"},
    {"3a_capitlgo", "LOS"},
    {"3a_shifttyp", "Schaltmodus :"},
    {"3a_autogear", "Automatik :"},
    {"3a_smlnobrk", "[nein]"},
    {"3a_smlysbrk", "[ja]"},
    {"3a_small_no", "nein"},
    {"3a_smallyes", "ja"},
    {"3a_smalloff", "aus"},
    {"3a_smalleft", "links"},
    {"3a_smalrght", "rechts"},
    {"3a_smalnone", "keine"},
    {"3a_nosvnonm", "Ohne Namen nicht zu speichern"},
};
// clang-format on

const UiTextEntry* EntryOf(const char* key) {
    // A linear search that returns the first entry with the key. The pointer leads into
    // UiTextTable itself, so the caller must not free it.
    for (const UiTextEntry& e : UiTextTable)
        if (std::strcmp(e.key, key) == 0) return &e;
    // Null is how WriteLanguage learns that the program has no such key.
    return nullptr;
}

// Collects the whole file in `body` and writes it only after every row has passed its checks, so a
// bad row leaves an existing file as it was. Lines keep the order of the table. `name` serves
// three times: in the heading line, as the file name and in the error message.
bool WriteLanguage(const char* name, const Translation* texts, size_t count) {
    std::string body = std::string(name) + ".txt - a translation of some of the TVN texts\n\n";
    for (size_t i = 0; i < count; ++i) {
        // Looked up once and used both for the length check and for choosing the message below.
        const UiTextEntry* e = EntryOf(texts[i].key);
        // The null test has to come first, since maxLength is read through `e`. strlen leaves out
        // the closing zero, and `>=` keeps a byte free for it: an entry with a maxLength of 16
        // takes at most 15 bytes. In code page 1252 each character is one byte, so "zur\xFC""ck"
        // counts as 6.
        if (!e || std::strlen(texts[i].text) >= e->maxLength) {
            // A null `e` means an unknown key; otherwise the length was the reason.
            std::fprintf(stderr, "tvn_databuilder: %s: %s %s\n", name, texts[i].key,
                         e ? "is too long" : "is not a text of the program");
            // The first bad row ends the run, so further ones show up only once it is corrected.
            return false;
        }
        // One line per text: key, a space, text, for example "3a_smallyes ja". The newline ends
        // the entry, so a text must not contain one itself.
        body += std::string(texts[i].key) + " " + texts[i].text + "\n";
    }
    const std::string path = std::string("data\\language\\") + name + ".txt";
    return platform::WriteWholeFile(path, body.data(), body.size());
}

} // namespace

bool WriteLanguages() {
    // The row count follows from the array's size, so new rows need no change here. This works
    // only while German is an array; for a pointer, sizeof would give the pointer's size.
    return WriteLanguage("Deutsch", German, sizeof German / sizeof German[0]);
}
