# What keeps a clean build cheap. Measured with scripts/build-time.sh, the compile jobs of a
# clean build spent their time parsing the same headers again in every source (our own, Qt's,
# and the private QML headers in each file qmlcachegen writes) and making debug information
# of optimised code.
#
#   Unity builds        every source of every target in batches of six (PELLUM_UNITY=all;
#                       PELLUM_UNITY_BATCH_SIZE), the targets under tests/ in batches of
#                       24 (PELLUM_TEST_UNITY_BATCH_SIZE);
#                       qmlcachegen's C++ for each QML file keeps a namespace of its own, so
#                       it never clashes and goes in batches of 24 of its own
#                       (PELLUM_UNITY_QML_BATCH_SIZE); PELLUM_UNITY=qml batches only that
#                       generated code
#   Debug information   line tables only (-g1: backtraces and profiles keep file and line)
#                       unless -DPELLUM_DEBUG_INFO=full, for stepping through variables;
#                       none (-g0) for a build that is only tested: a fifth of the object
#                       size, 5 % less compile time, and stacks name functions only
#
#   Optimisation        the project's own code at -O1 in the default build type
#                       (PELLUM_OPT; RelWithDebInfo only, Release keeps its own): a quarter
#                       less compile time than -O2, most of it in coroutine-heavy sources
#   Tests' own code     the sources of the targets under tests/ at -O0 (PELLUM_TEST_OPT;
#                       empty for the build type's own); the libraries they test keep the
#                       build's optimisation
#   Linker              lld when it is installed (PELLUM_LINKER): a third of the CPU time
#                       of GNU ld for the large test and walkthrough binaries
#
#   QML functions       compiled ahead of time into C++ by qmlcachegen unless
#                       -DPELLUM_QML_AOT=OFF, for a tree that is only tested: qmlcachegen
#                       then writes each file's bytecode only, which the QML engine runs
#                       (and compiles on its own once a function is hot)
#
# One more is there, off by default, for measuring again as the code grows:
#   -DPELLUM_PCH=ON     precompiled headers of the heavy library headers
#
# pellum_build_speed() runs once, at the end of the top-level CMakeLists.txt, over every
# target of the tree, so a new target gets all of this without a line of its own. For the
# precompiled headers a target picks the header groups of the libraries it links (directly
# or through its dependencies):
#   standard library  always (C++ sources only)
#   Qt Core           Qt6::Core
#   Qt Gui, Qt Quick  Qt6::Gui, Qt6::Quick
#   Google Test       GTest::gtest or GTest::gmock
#   nlohmann_json     nlohmann_json::nlohmann_json
# The headers are library headers only: our own headers stay out, so a missing include
# still fails a build with -DPELLUM_PCH=OFF.
#
# Targets that pick the same groups and compile with the same kind of flags share the
# precompiled header of the first of them (REUSE_FROM): one compile of Qt and gtest for all
# test binaries instead of one per binary.
#
# Opting out, for a target or a file whose file-local names clash with a neighbour's:
#   set_target_properties(<target> PROPERTIES UNITY_BUILD OFF)
#   set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
#   set_target_properties(<target> PROPERTIES PELLUM_NO_PCH ON)
#   set_source_files_properties(<file> PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

set(PELLUM_DEBUG_INFO "lines" CACHE STRING
  "Debug information of optimised builds: lines (file and line only), full or none")
set_property(CACHE PELLUM_DEBUG_INFO PROPERTY STRINGS lines full none)
if(PELLUM_DEBUG_INFO MATCHES "^(lines|none)$")
  if(PELLUM_DEBUG_INFO STREQUAL "lines")
    set(_pellum_debug_flag -g1)
  else()
    set(_pellum_debug_flag -g0)
  endif()
  foreach(lang C CXX)
    foreach(config RELWITHDEBINFO DEBUG)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1${_pellum_debug_flag}\\2"
        CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
elseif(NOT PELLUM_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "PELLUM_DEBUG_INFO is lines, full or none, not '${PELLUM_DEBUG_INFO}'")
endif()

# The default build is the one the tests, the walkthroughs and scripts/run.sh use. -O1 keeps
# them quick to run while costing a quarter less to compile than -O2; for figures that are
# compared with other programs, configure with -DPELLUM_OPT=-O2 (or a Release build).
set(PELLUM_OPT "-O1" CACHE STRING
  "Optimisation of RelWithDebInfo builds (empty: CMake's own, -O2)")
if(PELLUM_OPT)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-O[0-9sg]( |$)" "\\1${PELLUM_OPT}\\2"
      CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
  # GCC 12's maybe-uninitialized analysis follows std::optional members only at -O2 and up;
  # below that it reports moves of engaged optionals it cannot see through.
  if(PELLUM_OPT MATCHES "^-O[01g]$")
    add_compile_options($<$<AND:$<CXX_COMPILER_ID:GNU>,$<COMPILE_LANGUAGE:CXX>>:-Wno-maybe-uninitialized>)
  endif()
endif()

set(PELLUM_TEST_OPT "-O0" CACHE STRING
  "Optimisation of the test sources themselves (empty: the build type's)")

# GNU ld spends most of a link of the large test binaries reading and writing sections;
# lld does the same work in a third of the time.
set(PELLUM_LINKER "lld" CACHE STRING "Linker for -fuse-ld= when it is installed (empty: the compiler's own)")
if(PELLUM_LINKER)
  find_program(PELLUM_LINKER_PROGRAM NAMES ld.${PELLUM_LINKER})
  if(PELLUM_LINKER_PROGRAM)
    add_link_options(-fuse-ld=${PELLUM_LINKER})
  else()
    message(STATUS "ld.${PELLUM_LINKER} not found: linking with the compiler's default linker")
  endif()
endif()

# qmlcachegen's C++ for a QML file holds its bindings and functions compiled ahead of time,
# and each file includes the QML engine's private headers to build them; with bytecode only
# the file is a byte array and one public header. The engine runs the same bytecode either
# way, only slower at first where a function would have been compiled ahead of time.
option(PELLUM_QML_AOT "Compile QML bindings and functions ahead of time into C++ (off: bytecode only)" ON)

# Off by default: measured on single sources, loading the 180 MB headers these groups make
# cost as much as the parsing they save.
option(PELLUM_PCH "Precompile the heavy library headers of each target" OFF)
# all: every source (the list below holds the sources that clash with a neighbour); qml:
# the generated C++ of the QML modules only; off.
# A tree configured when this was an on/off option (off by default) gets today's default.
get_property(_pellum_unity_type CACHE PELLUM_UNITY PROPERTY TYPE)
if(_pellum_unity_type STREQUAL "BOOL")
  set(PELLUM_UNITY all CACHE STRING "" FORCE)
  set_property(CACHE PELLUM_UNITY PROPERTY TYPE STRING)
endif()
set(PELLUM_UNITY "all" CACHE STRING "What compiles in unity batches: qml, all or off")
set_property(CACHE PELLUM_UNITY PROPERTY STRINGS qml all off)
set(PELLUM_UNITY_BATCH_SIZE 6 CACHE STRING "Sources per unity translation unit")
# Test sources are parsed and instantiated far more than they are optimised (-O0): measured
# on the extraction tests, batches of 12 took 28 % less CPU than batches of 6; on a clean
# build of every test target without the compiler cache, batches of 24 took 29.1 job-minutes
# against 31.6 in batches of 12.
set(PELLUM_TEST_UNITY_BATCH_SIZE 24 CACHE STRING
  "Sources per unity translation unit of the targets under tests/ (empty: PELLUM_UNITY_BATCH_SIZE)")
set(PELLUM_UNITY_QML_BATCH_SIZE 24 CACHE STRING "Generated QML sources per unity translation unit")
# Libraries whose sources compile in batches of twelve: the largest libraries, whose sources
# share most of their headers, measured on a clean build without the compiler cache (the
# collection feature's sources 3.6 job-minutes in batches of six, 2.5 in batches of twelve;
# the chat and assistant features' 3.9 and 3.1; the design kit's 1.3 and 0.9; in CPU
# seconds, the autopilot feature's sources 43 and 27, the dorvik service's 143 and 104, the
# extraction library's 152 and 120, the app spine's 96 and 85; the varnel dorvik library's,
# the collection data's, the files service's and the native core's together 364 and 299).
# A library joins the list once it builds with the larger batches, its file-local names
# unique across twelve neighbours.
set(PELLUM_UNITY_WIDE_TARGETS pellum_features_collection pellum_features_assistant pellum_features_chat pellum_ui
  pellum_features_autopilot pellum_dorvik pellum_extraction pellum_app_spine pellum_dorvik_varnel pellum_collection_data
  varnel_core pellum_testing_homeserver pellum_testing_backend pellum_services_files)
set(PELLUM_UNITY_WIDE_BATCH_SIZE 12 CACHE STRING "Sources per unity translation unit of PELLUM_UNITY_WIDE_TARGETS")
if(PELLUM_UNITY STREQUAL "ON")
  set(PELLUM_UNITY all)
elseif(PELLUM_UNITY STREQUAL "OFF")
  set(PELLUM_UNITY off)
endif()
if(NOT PELLUM_UNITY MATCHES "^(qml|all|off)$")
  message(FATAL_ERROR "PELLUM_UNITY is qml, all or off, not '${PELLUM_UNITY}'")
endif()

if(PELLUM_UNITY STREQUAL "all")
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${PELLUM_UNITY_BATCH_SIZE})
  # GCC takes the sources a unity file includes for headers and warns that a type of
  # theirs uses one from an anonymous namespace, which in a source file is the point.
  add_compile_options($<$<AND:$<CXX_COMPILER_ID:GNU>,$<COMPILE_LANGUAGE:CXX>>:-Wno-subobject-linkage>)
endif()

# Sources compiled on their own, outside the unity batches, because a file-local helper of
# theirs has the name of one in another source of the same target (paths from the top of
# the tree). Renaming the helper is the better fix; this list is the quick one.
set(PELLUM_UNITY_SKIP
  app/shell/InviteModalModel.cpp app/shell/ShellOverlay.cpp
  corelink/NativeCoreApiImplContacts.cpp corelink/NativeCoreApiImplCrypto.cpp corelink/chat/ChatCalls.cpp
  corelink/chat/ChatRecords.cpp corelink/chat/SyncUpdate.cpp corelink/crypto/CryptoCalls.cpp
  native/varnel_core/CoreCalls.cpp native/varnel_core/CoreMatrixCalls.cpp
  native/varnel_media/AudioShared.cpp native/varnel_media/FfPlayer.cpp
  services/chat/data/tables/ChatEventWriteDataAccess.cpp services/chat/data/tables/ChatRoomWriteDataAccess.cpp
  services/chat/models/ChatRoom.cpp
  services/chat/data/tables/ChatRoomMemberDataAccess.cpp
  services/chat/data/repository/LocalChatRepository.cpp services/chat/data/repository/ChatRepository.cpp
  services/chat/service/ChatService.cpp services/chat/service/ChatServiceReads.cpp
  services/chat/service/ChatServiceE2ee.cpp
  services/collection/models/field_value/FileValue.cpp services/collection/models/FieldFilter.cpp
  services/collection/models/FieldFilterLlm.cpp services/collection/models/FieldValueLlm.cpp
  services/database/data/TableSql.cpp services/database/kv/KeyValueDataAccess.cpp
  services/notifications/push/PushService.cpp
  services/organisation/service/OrganisationManagement.cpp
  services/supabase/AuthClient.cpp services/supabase/FunctionsClient.cpp
  testing/homeserver/HomeserverStore.cpp testing/homeserver/routes/KeyRoutes.cpp
  tests/corelink/CryptoCallsTest.cpp tests/corelink/StandInControl.cpp
  tests/corelink/host/HostApiTest.cpp
  tests/services/accounts/OnboardingBindingTest.cpp
  tests/services/chat/ChatEventQueriesTest.cpp tests/services/chat/ChatEventStatisticsTest.cpp
  tests/services/chat/ChatQueryPlanTest.cpp tests/services/chat/ChatWritesTest.cpp
  tests/services/chat/BridgesTest.cpp tests/services/chat/ChatSendWalkthroughTest.cpp
  tests/services/collection/FieldValueTest.cpp
  tests/services/collection/ModelFormTest.cpp
  tests/services/files/BindingsTest.cpp tests/native/varnel_media/ExportsTest.cpp
  services/collection/models/field_value/ScalarFieldValues.cpp)

set(_pellum_pch_std
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring> <deque>
  <exception> <functional> <map> <memory> <mutex> <optional> <set> <stdexcept> <string>
  <string_view> <thread> <unordered_map> <utility> <variant> <vector>)
set(_pellum_pch_qt_core
  <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QDebug> <QtCore/QDir> <QtCore/QFile>
  <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QJsonArray> <QtCore/QJsonDocument>
  <QtCore/QJsonObject> <QtCore/QList> <QtCore/QObject> <QtCore/QPointer>
  <QtCore/QRegularExpression> <QtCore/QRunnable> <QtCore/QSet> <QtCore/QString>
  <QtCore/QStringList> <QtCore/QTemporaryDir> <QtCore/QThreadPool> <QtCore/QTimer>
  <QtCore/QUrl> <QtCore/QUuid> <QtCore/QVariant> <QtCore/QVariantMap>)
set(_pellum_pch_qt_gui <QtGui/QColor> <QtGui/QImage> <QtGui/QPainter>)
set(_pellum_pch_qt_quick <QtQml/QQmlEngine> <QtQml/qqmlregistration.h> <QtQuick/QQuickItem>)
set(_pellum_pch_gtest <gtest/gtest.h> <gmock/gmock.h>)
set(_pellum_pch_json <nlohmann/json.hpp>)

# Every library a target compiles against: its own links and, through them, what each
# dependency passes on. Link-only entries and generator expressions are left out.
function(_pellum_link_closure target out)
  set(seen "")
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  while(queue)
    list(POP_FRONT queue lib)
    if(lib MATCHES "^\\$<" OR lib MATCHES "^::@" OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    if(TARGET ${lib})
      get_target_property(real ${lib} ALIASED_TARGET)
      if(real)
        list(APPEND queue ${real})
      endif()
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
      if(deps)
        list(APPEND queue ${deps})
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_pellum_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _pellum_targets_in(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_pellum_cxx_count target out)
  get_target_property(sources ${target} SOURCES)
  set(count 0)
  foreach(src IN LISTS sources)
    if(src MATCHES "\\.(cpp|cc|cxx)$")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

function(_pellum_unity_skips target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
    if(rel IN_LIST PELLUM_UNITY_SKIP)
      set_source_files_properties(${path} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# A target's C++ sources that unity batches take, by absolute path: the ones qmlcachegen
# writes for its QML files in <generated>, the rest in <others>; <has_c> says whether it also
# has C sources, which batch apart.
function(_pellum_qml_sources target generated_out others_out has_c_out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(generated "")
  set(others "")
  set(has_c OFF)
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<")
      continue()
    endif()
    if(src MATCHES "\\.c$")
      set(has_c ON)
    endif()
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
    get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    if(path MATCHES "/\\.rcc/qmlcache/" AND NOT path MATCHES "_qmlcache_loader\\.cpp$")
      list(APPEND generated ${path})
    else()
      list(APPEND others ${path})
    endif()
  endforeach()
  set(${generated_out} ${generated} PARENT_SCOPE)
  set(${others_out} ${others} PARENT_SCOPE)
  set(${has_c_out} ${has_c} PARENT_SCOPE)
endfunction()

# A QML module's generated sources in batches of their own: the module's other sources stay
# single translation units.
function(_pellum_unity_qml target)
  _pellum_qml_sources(${target} generated others has_c)
  list(LENGTH generated count)
  if(count LESS 2)
    return()
  endif()
  foreach(path IN LISTS others)
    set_source_files_properties(${path} TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE ${PELLUM_UNITY_QML_BATCH_SIZE})
endfunction()

# With every source batched, a QML module's generated sources still go in batches of their
# own, PELLUM_UNITY_QML_BATCH_SIZE at a time: each of them includes only the QML engine's
# public headers and keeps a namespace of its own, so a larger batch costs only the code
# itself while every batch parses those headers again (two batches of six of the design
# kit's files took 13.3 s of CPU, the twelve as one batch 9.3 s; two batches of twelve of the
# collection screens' files 14.2 s, as one batch 10.8 s). The module's other sources
# keep the target's batch size. Unity groups name every batch; a source left out of the
# batches (SKIP_UNITY_BUILD_INCLUSION) still compiles on its own.
function(_pellum_unity_qml_groups target)
  _pellum_qml_sources(${target} generated others has_c)
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT size)
    set(size ${PELLUM_UNITY_BATCH_SIZE})
  endif()
  list(LENGTH generated count)
  # C sources batch apart from C++ ones; such a target keeps CMake's own batches.
  if(has_c OR count LESS 2 OR PELLUM_UNITY_QML_BATCH_SIZE LESS_EQUAL size)
    return()
  endif()
  foreach(kind IN ITEMS others generated)
    if(kind STREQUAL "generated")
      set(batch ${PELLUM_UNITY_QML_BATCH_SIZE})
      set(prefix qml)
    else()
      set(batch ${size})
      set(prefix src)
    endif()
    set(index 0)
    foreach(path IN LISTS ${kind})
      math(EXPR group "${index} / ${batch}")
      set_source_files_properties(${path} TARGET_DIRECTORY ${target}
        PROPERTIES UNITY_GROUP ${prefix}${group})
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

function(pellum_build_speed)
  set(shared "")
  _pellum_targets_in(${PROJECT_SOURCE_DIR} targets)
  get_directory_property(_pellum_default_options DIRECTORY ${PROJECT_SOURCE_DIR} COMPILE_OPTIONS)
  # The header-making targets live here, where the libraries found in the areas' own
  # folders are not visible.
  find_package(nlohmann_json QUIET)
  if(PELLUM_BUILD_TESTS)
    find_package(GTest QUIET)
  endif()
  set(_pellum_pch_main ${PROJECT_BINARY_DIR}/pellum_pch_main.cpp)
  file(WRITE ${_pellum_pch_main} "// Made by cmake/BuildSpeed.cmake: the one source of the targets that make the\n"
    "// shared precompiled headers.\nint main() { return 0; }\n")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    if(NOT PELLUM_QML_AOT)
      # Read by qt_add_qml_module's qmlcachegen commands when the build files are written,
      # so setting it here, after the modules were made, still counts.
      set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
    endif()
    if(PELLUM_UNITY STREQUAL "all")
      _pellum_unity_skips(${target})
    elseif(PELLUM_UNITY STREQUAL "qml")
      _pellum_unity_qml(${target})
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    if(PELLUM_UNITY STREQUAL "all" AND PELLUM_TEST_UNITY_BATCH_SIZE
       AND dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)")
      set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${PELLUM_TEST_UNITY_BATCH_SIZE})
    endif()
    if(PELLUM_UNITY STREQUAL "all" AND PELLUM_UNITY_WIDE_BATCH_SIZE AND target IN_LIST PELLUM_UNITY_WIDE_TARGETS)
      set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${PELLUM_UNITY_WIDE_BATCH_SIZE})
    endif()
    if(PELLUM_UNITY STREQUAL "all")
      _pellum_unity_qml_groups(${target})
    endif()
    if(PELLUM_TEST_OPT AND dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)")
      # GCC's maybe-uninitialized analysis depends on the optimiser and at -O1 reports
      # std::optional members it cannot follow; the libraries keep the warning.
      target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${PELLUM_TEST_OPT}>
        $<$<AND:$<CXX_COMPILER_ID:GNU>,$<COMPILE_LANGUAGE:CXX>>:-Wno-maybe-uninitialized>)
    endif()
    if(NOT PELLUM_PCH)
      continue()
    endif()
    get_target_property(opt_out ${target} PELLUM_NO_PCH)
    if(opt_out)
      continue()
    endif()
    _pellum_cxx_count(${target} cxx_sources)
    if(cxx_sources EQUAL 0)
      continue()
    endif()
    _pellum_link_closure(${target} libs)
    set(headers ${_pellum_pch_std})
    set(groups std)
    if("Qt6::Core" IN_LIST libs)
      list(APPEND headers ${_pellum_pch_qt_core})
      string(APPEND groups "-core")
    endif()
    if("Qt6::Gui" IN_LIST libs OR "Qt6::Quick" IN_LIST libs)
      list(APPEND headers ${_pellum_pch_qt_gui})
      string(APPEND groups "-gui")
    endif()
    if("Qt6::Quick" IN_LIST libs)
      list(APPEND headers ${_pellum_pch_qt_quick})
      string(APPEND groups "-quick")
    endif()
    if("GTest::gtest" IN_LIST libs OR "GTest::gmock" IN_LIST libs)
      list(APPEND headers ${_pellum_pch_gtest})
      string(APPEND groups "-gtest")
    endif()
    if("nlohmann_json::nlohmann_json" IN_LIST libs)
      list(APPEND headers ${_pellum_pch_json})
      string(APPEND groups "-json")
    endif()
    set(group_libs "")
    if("Qt6::Core" IN_LIST libs)
      list(APPEND group_libs Qt6::Core)
    endif()
    if("Qt6::Gui" IN_LIST libs)
      list(APPEND group_libs Qt6::Gui)
    endif()
    if("Qt6::Quick" IN_LIST libs)
      list(APPEND group_libs Qt6::Quick)
    endif()
    if("GTest::gtest" IN_LIST libs OR "GTest::gmock" IN_LIST libs)
      list(APPEND group_libs GTest::gtest GTest::gmock)
    endif()
    if("nlohmann_json::nlohmann_json" IN_LIST libs)
      list(APPEND group_libs nlohmann_json::nlohmann_json)
    endif()
    if("pellum_options" IN_LIST libs)
      list(APPEND group_libs pellum_options)
      string(APPEND groups "-opt")
    endif()
    list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
    list(TRANSFORM headers APPEND ">")
    # Targets compiled the plain way share one precompiled header per kind and group,
    # made by a small target of its own that links only the group's libraries: GCC takes
    # a header only where every macro defined when it was made is defined too, so it
    # must not carry one target's own definitions. Hidden visibility, another standard or
    # compile options of the target's own make a header of its own.
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    get_target_property(standard ${target} CXX_STANDARD)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    if(NOT visibility AND (NOT standard OR standard STREQUAL CMAKE_CXX_STANDARD)
       AND options STREQUAL _pellum_default_options)
      if(type STREQUAL "EXECUTABLE")
        set(kind exe)
      else()
        set(kind lib)
      endif()
      set(donor pellum_pch_${kind}_${groups})
      string(REPLACE "-" "_" donor ${donor})
      list(APPEND shared ${target})
      set_property(TARGET ${target} PROPERTY _pellum_pch_donor ${donor})
      get_property(count GLOBAL PROPERTY ${donor}_sources)
      if(NOT count)
        set(count 0)
        set_property(GLOBAL PROPERTY ${donor}_libs ${group_libs})
        set_property(GLOBAL PROPERTY ${donor}_headers ${headers})
      endif()
      math(EXPR count "${count} + ${cxx_sources}")
      set_property(GLOBAL PROPERTY ${donor}_sources ${count})
    elseif(cxx_sources GREATER_EQUAL 3)
      # Fewer sources save less than compiling the header costs.
      target_precompile_headers(${target} PRIVATE ${headers})
    endif()
  endforeach()
  foreach(target IN LISTS shared)
    get_target_property(donor ${target} _pellum_pch_donor)
    get_property(count GLOBAL PROPERTY ${donor}_sources)
    if(count LESS 3)
      # Fewer sources save less than compiling the header costs.
      continue()
    endif()
    if(NOT TARGET ${donor})
      if(donor MATCHES "^pellum_pch_exe")
        add_executable(${donor} ${_pellum_pch_main})
      else()
        add_library(${donor} OBJECT ${_pellum_pch_main})
      endif()
      get_property(libs GLOBAL PROPERTY ${donor}_libs)
      get_property(headers GLOBAL PROPERTY ${donor}_headers)
      set_target_properties(${donor} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
      target_link_libraries(${donor} PRIVATE ${libs})
      target_precompile_headers(${donor} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
endfunction()
