/*
 * Supplies the German and French catalogs, each filled by its own function with the language code,
 * the number separators and the translated headers and match methods. catalogs() gathers them in
 * one shared list.
 */
#include "locales.h"

namespace quorvel::locales {

namespace {

i18n::Catalog german() {
    i18n::Catalog c;
    c.code = "de";
    c.name = "Deutsch";
    c.decimal = ",";
    // With these separators 1234567.5 reads 1.234.567,5, the reverse of English use.
    c.group = ".";
    c.headers = {
        {"What differs", "Abweichung"}, {"Matched by", "Zugeordnet über"},
        {"Match score", "Ähnlichkeit"}, {"Left row", "Zeile links"},
        {"Right row", "Zeile rechts"},  {"Row", "Zeile"},
        {"Key", "Schlüssel"},           {"Rows combined", "Zusammengefasste Zeilen"},
    };
    c.header_patterns = {
        {"Difference", "Differenz"},
        {"Days apart", "Abstand in Tagen"},
    };
    c.methods = {{"key", "Schlüssel"}, {"name", "Name"}};
    return c;
}

// Canadian French; it serves every French code.
i18n::Catalog french() {
    i18n::Catalog c;
    c.code = "fr";
    c.name = "Français";
    c.decimal = ",";
    // A no-break space keeps the groups of a number together at a line end.
    c.group = "\u00a0";
    c.headers = {
        {"What differs", "Différence"},
        {"Matched by", "Appariement par"},
        {"Match score", "Ressemblance"},
        {"Left row", "Ligne de gauche"},
        {"Right row", "Ligne de droite"},
        {"Row", "Ligne"},
        {"Key", "Clé"},
        {"Rows combined", "Lignes additionnées"},
    };
    c.header_patterns = {
        {"Difference", "Différence"},
        {"Days apart", "Jours d'écart"},
    };
    c.methods = {{"key", "clé"}, {"name", "nom"}};
    return c;
}

}  // namespace

const std::vector<i18n::Catalog>& catalogs() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<i18n::Catalog> all{german(), french()};
    return all;
}

}  // namespace quorvel::locales
