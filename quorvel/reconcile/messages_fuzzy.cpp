/*
 * Supplies the texts that name matching shows about its limits and skipped work, each in English,
 * German and French. The rows cover a search that would need too many comparisons, a threshold too
 * low for the faster index, ways to narrow the search, names left unpaired over a number, and
 * common name parts that were skipped. The table is built once at program start and nothing here
 * refers to it by name, so its effect comes from its construction and it must not be dropped as a
 * leftover variable.
 */
#include "i18n.h"

namespace {
const quorvel::i18n::MessageTable table{
    {"Name matching would need {cells} comparisons ({nl} unmatched rows against {nr}), more "
     "than the limit of {limit}.",
     "Der Namensabgleich bräuchte {cells} Vergleiche ({nl} offene Zeilen gegen {nr}), mehr als "
     "die Grenze von {limit}.",
     "L’appariement par nom exigerait {cells} comparaisons ({nl} lignes non appariées contre "
     "{nr}), plus que la limite de {limit}."},
    {"A threshold below {t} is too loose for the faster name index (names with almost nothing "
     "in common would still count as similar): raise it to {t} or more.",
     "Ein Schwellenwert unter {t} ist für den schnelleren Namensindex zu locker (Namen, die "
     "kaum etwas gemeinsam haben, gälten noch als ähnlich): Erhöhen Sie ihn auf {t} oder mehr.",
     "Un seuil inférieur à {t} est trop permissif pour l’index de noms, plus rapide (des noms "
     "qui n’ont presque rien en commun compteraient encore comme semblables)\u00a0: montez-le à "
     "{t} "
     "ou plus."},
    {"Too many rows share nearly the same amount. Use a tighter amount tolerance or a key "
     "column, or raise the limit with the QUORVEL_FUZZY_MAX_CELLS environment variable.",
     "Zu viele Zeilen haben fast denselben Betrag. Verwenden Sie eine engere Betragstoleranz "
     "oder eine Schlüsselspalte, oder erhöhen Sie die Grenze mit der Umgebungsvariablen "
     "QUORVEL_FUZZY_MAX_CELLS.",
     "Trop de lignes ont presque le même montant. Utilisez une tolérance de montant plus serrée "
     "ou une colonne clé, ou relevez la limite avec la variable d’environnement "
     "QUORVEL_FUZZY_MAX_CELLS."},
    {"Without a tolerance on the amount, every name is compared with every other name. Drop "
     "--fuzzy-any-amount so that amounts narrow the search, add a key column, or raise the "
     "limit with the QUORVEL_FUZZY_MAX_CELLS environment variable.",
     "Ohne Toleranz auf dem Betrag wird jeder Name mit jedem anderen verglichen. Lassen Sie "
     "--fuzzy-any-amount weg, damit die Beträge die Suche eingrenzen, fügen Sie eine "
     "Schlüsselspalte hinzu, oder erhöhen Sie die Grenze mit der Umgebungsvariablen "
     "QUORVEL_FUZZY_MAX_CELLS.",
     "Sans tolérance sur le montant, chaque nom est comparé à tous les autres. Retirez "
     "--fuzzy-any-amount pour que les montants resserrent la recherche, ajoutez une colonne "
     "clé, ou relevez la limite avec la variable d’environnement QUORVEL_FUZZY_MAX_CELLS."},
    {"Name matching did not pair {n} name(s) that are similar but differ in a number (for "
     "example '{a}' and '{b}'): a different number usually means a different customer, invoice "
     "or branch.",
     "Der Namensabgleich hat {n} Name(n) nicht gepaart, die ähnlich sind, sich aber in einer "
     "Zahl unterscheiden (zum Beispiel '{a}' und '{b}'): Eine andere Zahl bedeutet meist einen "
     "anderen Kunden, eine andere Rechnung oder Filiale.",
     "L’appariement par nom n’a pas jumelé {n} nom(s) semblables mais qui diffèrent par un "
     "nombre (par exemple '{a}' et '{b}')\u00a0: un nombre différent désigne habituellement un "
     "autre "
     "client, une autre facture ou une autre succursale."},
    {"Name matching compared only names that share a word or letter group, and {skipped} very "
     "common ones were skipped to keep it fast: similar names made only of such common parts "
     "({names} distinct names in {label} have no comparison left) may be missed.",
     "Der Namensabgleich hat nur Namen verglichen, die ein Wort oder eine Buchstabengruppe "
     "teilen, und {skipped} sehr häufige davon übersprungen, um schnell zu bleiben: Ähnliche "
     "Namen, die nur aus solchen häufigen Teilen bestehen ({names} verschiedene Namen in "
     "{label} haben keinen Vergleich mehr), können fehlen.",
     "L’appariement par nom n’a comparé que des noms qui partagent un mot ou un groupe de "
     "lettres, et {skipped} groupes très courants ont été sautés pour rester rapide\u00a0: des "
     "noms "
     "semblables faits uniquement de ces parties courantes ({names} noms distincts dans {label} "
     "n’ont plus aucune comparaison) peuvent être manqués."},
};
}  // namespace
