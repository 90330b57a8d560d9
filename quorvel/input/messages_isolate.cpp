/*
 * Supplies the English, German and French wording for what a user is told when the separate file
 * reader can't be given a memory limit, crashes, is stopped by a signal or exits unexpectedly.
 */
#include "i18n.h"

namespace {
// Nothing else here names this object and it has internal linkage, so its effect has to come from
// its construction. Each row holds English, German, French, in that order, and repeats the same
// placeholders in all three, such as {name} and {signal}. Adjacent literals join with nothing
// between them, so the space ending a piece is part of the text: without it, "time " and "limit"
// would become "timelimit".
const quorvel::i18n::MessageTable table{
    {"Quorvel could not put a memory limit on the file reader on this computer ({detail}); the "
     "time "
     "limit still applies.",
     "Quorvel konnte dem Dateileser auf diesem Computer kein Speicherlimit setzen ({detail}); das "
     "Zeitlimit gilt weiterhin.",
     "Quorvel n’a pas pu imposer de limite de mémoire au lecteur de fichiers sur cet ordinateur "
     "({detail}); la limite de temps s’applique toujours."},
    {"Couldn't read {name}: the reader crashed on it (the file may be damaged). Quorvel did not "
     "open it.",
     "{name} konnte nicht gelesen werden: Der Leser ist daran abgestürzt (die Datei ist vielleicht "
     "beschädigt). Quorvel hat sie nicht geöffnet.",
     "Impossible de lire {name} : le lecteur a planté dessus (le fichier est peut-être endommagé). "
     "Quorvel ne l’a pas ouvert."},
    {"Couldn't read {name}: the reader was stopped from outside ({signal}), often because the "
     "computer ran short of memory. Quorvel did not open it.",
     "{name} konnte nicht gelesen werden: Der Leser wurde von außen beendet ({signal}), oft weil "
     "dem Computer der Speicher ausging. Quorvel hat sie nicht geöffnet.",
     "Impossible de lire {name} : le lecteur a été arrêté de l’extérieur ({signal}), souvent parce "
     "que l’ordinateur manquait de mémoire. Quorvel ne l’a pas ouvert."},
    {"Couldn't read {name}: the reader stopped unexpectedly (exit code {code}). Quorvel did not "
     "open it.",
     "{name} konnte nicht gelesen werden: Der Leser hat unerwartet aufgehört (Exit-Code {code}). "
     "Quorvel "
     "hat die Datei nicht geöffnet.",
     "Impossible de lire {name} : le lecteur s’est arrêté de façon inattendue (code de sortie "
     "{code}). "
     "Quorvel ne l’a pas ouvert."},
};
}  // namespace
