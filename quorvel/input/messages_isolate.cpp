#include "i18n.h"

namespace {
const quorvel::i18n::MessageTable table{
    {"Quorvel could not put a memory limit on the file reader on this computer ({detail}); the "
     "time "
     "limit still applies.",
     "Quorvel konnte dem Dateileser auf diesem Computer kein Speicherlimit setzen ({detail}); das "
     "Zeitlimit gilt weiterhin.",
     "Quorvel n’a pas pu imposer de limite de mémoire au lecteur de fichiers sur cet ordinateur "
     "({detail}); la limite de temps s’applique toujours."},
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
