# Start-up, translations, theme, main window and pages; the fonts, icons and compiled
# translations that the program carries in its resources.

# The assets come from packages, never from this repository: the npm fonts and icons that
# scripts/setup.sh unpacks into .deps, and Debian's JetBrains Mono. The build converts
# and picks what the program uses and compiles it into the resources.
set(QUORVEL_ICON_NAMES
  moon sun history percent chevron-left chevron-right chevron-up chevron-down lock
  refresh-cw diff equal equal-not equal-approximately folder-open git-compare share-2
  file-spreadsheet file-up pencil arrow-left arrow-right arrow-left-right calendar-clock
  x copy search check download book-open circle-help power sliders-horizontal split)
set(QUORVEL_JETBRAINS_DIR "/usr/share/fonts/truetype/jetbrains-mono" CACHE PATH
  "Debian's fonts-jetbrains-mono")
foreach(asset plex-sans schibsted-grotesk lucide-static)
  if(NOT EXISTS "${QUORVEL_DEPS}/${asset}/.package")
    message(FATAL_ERROR "${asset} is missing from ${QUORVEL_DEPS}; run scripts/setup.sh.")
  endif()
endforeach()
if(NOT EXISTS "${QUORVEL_JETBRAINS_DIR}/JetBrainsMono-Regular.ttf")
  message(FATAL_ERROR "JetBrains Mono is missing; run scripts/setup.sh (fonts-jetbrains-mono).")
endif()
# Debian's fontTools belongs to Debian's python, which a python of one's own earlier on the
# PATH would not see.
find_program(QUORVEL_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(QUORVEL_LRELEASE lrelease PATHS /usr/lib/qt6/bin NO_DEFAULT_PATH)
find_program(QUORVEL_LUPDATE lupdate PATHS /usr/lib/qt6/bin NO_DEFAULT_PATH)
if(NOT QUORVEL_SYSTEM_PYTHON OR NOT QUORVEL_LRELEASE)
  message(FATAL_ERROR "python3 or Qt's lrelease is missing; run scripts/setup.sh.")
endif()

set(res_dir "${CMAKE_CURRENT_BINARY_DIR}/resources")
set(res_files)   # alias=path pairs for the resource collection
set(res_outputs)

function(quorvel_font_from_woff out)
  set(target "${res_dir}/fonts/${out}")
  add_custom_command(OUTPUT "${target}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${res_dir}/fonts"
    COMMAND "${QUORVEL_SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/resources/woff_to_ttf.py"
      "${target}" ${ARGN}
    DEPENDS ${ARGN} "${CMAKE_CURRENT_SOURCE_DIR}/resources/woff_to_ttf.py"
    COMMENT "Converting ${out}" VERBATIM)
  set(res_files ${res_files} "fonts/${out}=${target}" PARENT_SCOPE)
  set(res_outputs ${res_outputs} "${target}" PARENT_SCOPE)
endfunction()
set(plex "${QUORVEL_DEPS}/plex-sans/fonts/complete/woff")
set(grotesk "${QUORVEL_DEPS}/schibsted-grotesk/files")
quorvel_font_from_woff(IBMPlexSans-Regular.ttf "${plex}/IBMPlexSans-Regular.woff")
quorvel_font_from_woff(IBMPlexSans-SemiBold.ttf "${plex}/IBMPlexSans-SemiBold.woff")
quorvel_font_from_woff(SchibstedGrotesk-Bold.ttf
  "${grotesk}/schibsted-grotesk-latin-700-normal.woff"
  "${grotesk}/schibsted-grotesk-latin-ext-700-normal.woff")
foreach(face Regular Bold)
  list(APPEND res_files
    "fonts/JetBrainsMono-${face}.ttf=${QUORVEL_JETBRAINS_DIR}/JetBrainsMono-${face}.ttf")
endforeach()
foreach(name ${QUORVEL_ICON_NAMES})
  set(svg "${QUORVEL_DEPS}/lucide-static/icons/${name}.svg")
  if(NOT EXISTS "${svg}")
    message(FATAL_ERROR "The icon ${name} is missing from ${QUORVEL_DEPS}/lucide-static.")
  endif()
  list(APPEND res_files "icons/${name}.svg=${svg}")
endforeach()

# Catalogs: the sources are kept up to date with `cmake --build build --target
# desktop-lupdate`; every build compiles them.
set(QUORVEL_TS_LANGUAGES de fr)
set(ts_files)
foreach(code ${QUORVEL_TS_LANGUAGES})
  set(ts "${CMAKE_CURRENT_SOURCE_DIR}/translations/quorvel_${code}.ts")
  set(qm "${res_dir}/i18n/quorvel_${code}.qm")
  add_custom_command(OUTPUT "${qm}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${res_dir}/i18n"
    COMMAND "${QUORVEL_LRELEASE}" -silent "${ts}" -qm "${qm}"
    DEPENDS "${ts}" COMMENT "Compiling quorvel_${code}.qm" VERBATIM)
  list(APPEND res_files "i18n/quorvel_${code}.qm=${qm}")
  list(APPEND res_outputs "${qm}")
  list(APPEND ts_files "${ts}")
endforeach()
if(QUORVEL_LUPDATE)
  add_custom_target(desktop-lupdate
    COMMAND "${QUORVEL_LUPDATE}" -locations none -no-obsolete "${CMAKE_CURRENT_SOURCE_DIR}"
      -extensions cpp,h -ts ${ts_files}
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" VERBATIM)
endif()

set(qrc_text "<RCC>\n  <qresource prefix=\"/\">\n")
set(res_inputs)
foreach(pair ${res_files})
  string(FIND "${pair}" "=" eq)
  string(SUBSTRING "${pair}" 0 ${eq} alias)
  math(EXPR from "${eq} + 1")
  string(SUBSTRING "${pair}" ${from} -1 path)
  string(APPEND qrc_text "    <file alias=\"${alias}\">${path}</file>\n")
  list(APPEND res_inputs "${path}")
endforeach()
string(APPEND qrc_text "  </qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT "${res_dir}/quorvel.qrc" CONTENT "${qrc_text}")
set(qrc_cpp "${res_dir}/qrc_quorvel.cpp")
add_custom_command(OUTPUT "${qrc_cpp}"
  COMMAND Qt6::rcc --name quorvel --output "${qrc_cpp}" "${res_dir}/quorvel.qrc"
  DEPENDS "${res_dir}/quorvel.qrc" ${res_inputs} ${res_outputs}
  COMMENT "Compiling the desktop's resources" VERBATIM)
set_source_files_properties("${qrc_cpp}" PROPERTIES SKIP_AUTOGEN ON GENERATED ON)

list(APPEND DESKTOP_SOURCES
  "${qrc_cpp}"
  resources.cpp
  translations.cpp
  theme.cpp
  theme_icons.cpp
  theme_style.cpp
  fieldstyle.cpp
  plaintextlabels.cpp
  page_scaffold.cpp
  fileopenfilter.cpp
  screenshot.cpp
  welcomepage.cpp
  mainwindow.cpp
  mainwindow_rail.cpp
  mainwindow_files.cpp
  selftest.cpp
)
if(QUORVEL_DEV_OVERRIDES)
  # Only a development build lets QUORVEL_CLI name the engine.
  set_source_files_properties(main.cpp PROPERTIES COMPILE_DEFINITIONS QUORVEL_DEV_OVERRIDES=1)
endif()

quorvel_desktop_test(desktop_theme_tests tests/shell/theme_test.cpp)
quorvel_desktop_test(desktop_translations_tests tests/shell/translations_test.cpp)
target_compile_definitions(desktop_translations_tests PRIVATE QUORVEL_LUPDATE="${QUORVEL_LUPDATE}")
quorvel_desktop_test(desktop_mainwindow_tests tests/shell/mainwindow_test.cpp)
if(QUORVEL_DEV_OVERRIDES)
  # These start the program with QUORVEL_CLI naming the engine of this build or a stand-in.
  quorvel_desktop_test(desktop_startup_tests tests/shell/startup_test.cpp)
endif()
# The self-test as an installer runs it: the bundled engine, no override.
add_test(NAME desktop_selftest COMMAND quorvel-desktop --selftest)
set_tests_properties(desktop_selftest PROPERTIES TIMEOUT 300
  ENVIRONMENT "QUORVEL_CACHE_DIR=${CMAKE_CURRENT_BINARY_DIR}/selftest/cache;QUORVEL_HOME=${CMAKE_CURRENT_BINARY_DIR}/selftest/home"
  ENVIRONMENT_MODIFICATION "QUORVEL_CLI=unset:"
  PASS_REGULAR_EXPRESSION "[(]bundled[)].*SELFTEST OK")

# The build folder holds the program as it is installed: the engine in "engine/" beside
# the desktop, where the desktop looks for its bundled engine, so build/quorvel-desktop
# runs as it is.
add_custom_target(desktop-bundled-engine ALL
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/engine"
  COMMAND "${CMAKE_COMMAND}" -E create_symlink "../$<TARGET_FILE_NAME:quorvel-engine>"
    "${CMAKE_BINARY_DIR}/engine/quorvel-engine"
  DEPENDS quorvel-engine VERBATIM)
