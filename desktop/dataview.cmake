# The DuckDB layer, DuckTableModel and GridView: how the desktop shows a table of any
# size without loading it.
list(APPEND DESKTOP_SOURCES
  duckdb_layer.cpp
  ducktablemodel.cpp
  gridview.cpp)

quorvel_desktop_test(dataview_duckdb_layer_test tests/dataview/duckdb_layer_test.cpp)
quorvel_desktop_test(dataview_model_test tests/dataview/ducktablemodel_test.cpp)
quorvel_desktop_test(dataview_gridview_test tests/dataview/gridview_test.cpp)

# Opening, sorting, searching and scrolling a generated file, timed; run by
# bench/desktop_view.sh, never by the tests.
if(QUORVEL_BENCHMARKS)
  add_executable(bench_desktop_view "${CMAKE_SOURCE_DIR}/bench/desktop_view.cpp")
  target_link_libraries(bench_desktop_view PRIVATE quorvel_desktop_core)
  set_target_properties(bench_desktop_view PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench"
    BUILD_RPATH "${QUORVEL_DEPS}/duckdb/lib")
endif()
