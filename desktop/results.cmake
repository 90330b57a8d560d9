# The results window with its review and compare panels: how a finished review is shown
# from its results folder.
list(APPEND DESKTOP_SOURCES
  clickframe.cpp
  comparepanel.cpp
  openlocalpath.cpp
  resultsdocument.cpp
  resultsui.cpp
  resultswindow.cpp
  resultswindow_compare.cpp
  resultswindow_export.cpp
  resultswindow_piles.cpp
  reviewpanel.cpp)

quorvel_desktop_test(results_window_test tests/results/resultswindow_test.cpp
  tests/results/results_support.h)
quorvel_desktop_test(results_review_panel_test tests/results/reviewpanel_test.cpp)
quorvel_desktop_test(results_open_path_test tests/results/openlocalpath_test.cpp
  tests/results/results_support.h)
# Figures in these tests are written the way English (United States) writes them.
set_property(TEST results_window_test results_review_panel_test APPEND PROPERTY ENVIRONMENT
  LC_ALL=C.UTF-8)

# The benchmark of the results window (bench/desktop_results.sh drives it); never run by
# the tests.
add_executable(desktop_results_bench "${CMAKE_SOURCE_DIR}/bench/desktop_results_bench.cpp")
target_link_libraries(desktop_results_bench PRIVATE quorvel_desktop_core)
set_target_properties(desktop_results_bench PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench"
  BUILD_RPATH "${QUORVEL_DEPS}/duckdb/lib")

# Not a test: the compare panel's picture for tests/results/screenshots.sh.
add_executable(results_compare_shot tests/results/compare_shot.cpp)
target_link_libraries(results_compare_shot PRIVATE quorvel_desktop_core)
set_target_properties(results_compare_shot PROPERTIES BUILD_RPATH "${QUORVEL_DEPS}/duckdb/lib")
