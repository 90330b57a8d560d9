// The fonts, icons and catalogs compiled into the program.
#pragma once

namespace theme {

// Registers the compiled resources once; everything that reads ":/" calls it first. The
// resources live in a static library, whose unreferenced objects the linker would drop.
void loadResources();

}  // namespace theme
