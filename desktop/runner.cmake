# Finding and running the engine (engine*, the busy dialog) and the cleaned-copy cache
# (cache*), with their Qt Test programs and the small fake engines those drive.
set(RUNNER_SOURCES engine.cpp engine_events.cpp engine_limits.cpp cache.cpp cache_fs.cpp)
if(QUORVEL_DEV_OVERRIDES)
  # Development builds honour QUORVEL_CLI and the engine's limit variables.
  set_source_files_properties(engine.cpp PROPERTIES COMPILE_DEFINITIONS QUORVEL_DEV_OVERRIDES=1)
endif()
list(APPEND DESKTOP_SOURCES ${RUNNER_SOURCES} engine.h engine_events.h engine_limits.h cache.h
  cache_fs.h)

quorvel_desktop_test(desktop_cache_tests tests/runner/cache_test.cpp tests/runner/runner_support.h)
quorvel_desktop_test(desktop_runner_tests tests/runner/runner_test.cpp tests/runner/runner_support.h)
