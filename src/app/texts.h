#pragma once

// The run's own texts, as code page 437 bytes ("\x81" is u-umlaut, "\x84"
// a-umlaut, "\x94" o-umlaut). A hex escape takes every hex digit after it, so
// a text goes on in a new literal where a letter a-f or a digit follows one.
namespace updater::app::text {

// Confirmation screen, rows 1 to 8.
inline constexpr const char* kConfirm1 = "Ein Update kann nur durchgef\x81hrt werden,";
inline constexpr const char* kConfirm2 = "wenn Valdorinex auf keinem PC mehr l\x84uft.";
inline constexpr const char* kConfirm4 = "Dr\x81" "cken Sie Return, wenn Sie sicher sind,";
inline constexpr const char* kConfirm5 = "dass alle Valdorinex beendet wurden.";
inline constexpr const char* kConfirm7 = "Beenden Sie auch unbedingt den Valdorinex";
inline constexpr const char* kConfirm8 = "auf Ihrem eigenen Rechner !          ";

// Progress screen and saving.
inline constexpr const char* kSearching = "Suche nach Update ...";
inline constexpr const char* kPatience = "Bitte etwas Geduld !";
inline constexpr const char* kSaving = "Update wird gespeichert ...";
inline constexpr const char* kSaved = "Update wurde gespeichert.  ";
inline constexpr const char* kNotSaved = "Download konnte nicht gespeichert werden.";

// Report.
inline constexpr const char* kSucceeded = "Programmupdate war erfolgreich.";
inline constexpr const char* kFailed = "Programmupdate ist nicht erfolgreich:";

// Program file replacement: status rows.
inline constexpr const char* kUnpacking = "Update wird entpackt ...   ";
inline constexpr const char* kUnpacked = "Update wurde entpackt.   ";
inline constexpr const char* kNotUnpacked = "Update wurde nicht entpackt.   ";
inline constexpr const char* kApplying = "Update wird durchgef\x81hrt ...";
inline constexpr const char* kRemoving = "Update wird gel\x94scht.";
inline constexpr const char* kRemoved = "Update wurde gel\x94scht.";

// Program file replacement: outcome messages and the still-running banner.
inline constexpr const char* kCorrupt = "Heruntergeladene Daten sind korrupt.";
inline constexpr const char* kNotNewer =
    "Heruntergeladene Datei enth\x84lt\rkeine neuere Version.";
inline constexpr const char* kInUse =
    "Heruntergeladene Daten konnten\rnicht entpackt werden, da die\r";
inline constexpr const char* kStillRunning =
    "Programmupdate ist nicht m\x94glich,\rsolange das Programm noch l\x84uft !";
inline constexpr const char* kRestored =
    "Die bisherige Version wurde wiederhergestellt.";
inline constexpr const char* kNotRestored =
    "Die bisherige Version konnte nicht\rwiederhergestellt werden. Sie liegt "
    "unter\r";

}  // namespace updater::app::text
