/*
 * Holds the German and French catalogs as fixed data, built together on the first request. Their
 * messages stay empty here: the i18n code copies the catalogs and adds the registered translations
 * to its copy.
 */
#include "locales.h"

namespace quorvel::locales {

namespace {

// Header keys must equal the English column name exactly. A pattern holds only the part before "
// (", so "Days apart (Date)" becomes "Abstand in Tagen (Date)".
i18n::Catalog german() {
    return {
        .code = "de",
        .name = "Deutsch",
        .decimal = ",",
        .group = ".",
        .messages = {},
        .headers =
            {
                {"What differs", "Abweichung"},
                {"Matched by", "Zugeordnet über"},
                {"Match score", "Ähnlichkeit"},
                {"Left row", "Zeile links"},
                {"Right row", "Zeile rechts"},
                {"Row", "Zeile"},
                {"Key", "Schlüssel"},
                {"Rows combined", "Zusammengefasste Zeilen"},
            },
        .header_patterns =
            {
                {"Difference", "Differenz"},
                {"Days apart", "Abstand in Tagen"},
            },
        .methods = {{"key", "Schlüssel"}, {"name", "Name"}},
    };
}

// Canadian French; it serves every French code.
i18n::Catalog french() {
    // The group separator is a no-break space, so a line break cannot split a number.
    return {
        .code = "fr",
        .name = "Français",
        .decimal = ",",
        .group = "\u00a0",
        .messages = {},
        .headers =
            {
                {"What differs", "Différence"},
                {"Matched by", "Appariement par"},
                {"Match score", "Ressemblance"},
                {"Left row", "Ligne de gauche"},
                {"Right row", "Ligne de droite"},
                {"Row", "Ligne"},
                {"Key", "Clé"},
                {"Rows combined", "Lignes additionnées"},
            },
        .header_patterns =
            {
                {"Difference", "Différence"},
                {"Days apart", "Jours d'écart"},
            },
        .methods = {{"key", "clé"}, {"name", "nom"}},
    };
}

}  // namespace

const std::vector<i18n::Catalog>& catalogs() {
    // The order here is also the order of supported(), which puts "en" in front: en, de, fr.
    static const std::vector<i18n::Catalog> all{german(), french()};
    return all;
}

}  // namespace quorvel::locales
