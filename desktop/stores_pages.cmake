# The engine's stores seen from the desktop (the recipe list, run-all, deleting all data,
# the shared library setting), the run-all dialog and the Reviews, Recipes and Settings
# pages, with their Qt Test programs.
list(APPEND DESKTOP_SOURCES
  engine_stores.cpp engine_stores.h
  engine_runall.cpp
  engine_deleteall.cpp
  runalldialog.cpp runalldialog.h
  reviewspage.cpp reviewspage.h
  recipespage.cpp recipespage.h
  settingspage.cpp settingspage.h
)

quorvel_desktop_test(desktop_stores_tests tests/stores_pages/stores_test.cpp
  tests/stores_pages/stores_support.h)
quorvel_desktop_test(desktop_pages_tests tests/stores_pages/pages_test.cpp
  tests/stores_pages/stores_support.h)

# Not a test: renders the run-all dialog during and after a batch for scripts/screenshots.sh.
add_executable(desktop_runall_shots tests/stores_pages/runall_shots.cpp)
target_link_libraries(desktop_runall_shots PRIVATE quorvel_desktop_core)
set_target_properties(desktop_runall_shots PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
  BUILD_RPATH "${QUORVEL_DEPS}/duckdb/lib")
