/*
 * Compiles the abstract-listener scanner once, for the header's `extern template` to link against.
 */
#include "workbook_strict.h"

namespace quorvel::load::workbook {

template class BasicStrictXml<StrictListener>;

}  // namespace quorvel::load::workbook
