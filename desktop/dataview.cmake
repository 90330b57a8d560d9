# The DuckDB layer, DuckTableModel and GridView: how the desktop shows a table of any
# size without loading it.
list(APPEND DESKTOP_SOURCES
  duckdb_layer.cpp
  ducktablemodel.cpp
  gridview.cpp)

quorvel_desktop_test(dataview_duckdb_layer_test tests/dataview/duckdb_layer_test.cpp)
quorvel_desktop_test(dataview_model_test tests/dataview/ducktablemodel_test.cpp)
quorvel_desktop_test(dataview_gridview_test tests/dataview/gridview_test.cpp)

