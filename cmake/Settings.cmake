# The settings every target of the project takes, as one INTERFACE target: the language level,
# the warnings, Qt's strict string conversions and, on request, the sanitizers and warnings as
# errors. The fuzz targets and the drawing tool include this file too.
include_guard(GLOBAL)

option(MORVANDO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# Off by default, so that a newer compiler with new warnings still builds a release;
# scripts/test turns it on.
option(MORVANDO_WERROR "Treat compiler warnings as errors" OFF)

add_library(morvando_settings INTERFACE)
target_compile_features(morvando_settings INTERFACE cxx_std_20)
target_compile_options(morvando_settings INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(morvando_settings INTERFACE QT_NO_CAST_FROM_ASCII
                                                       QT_NO_CONTEXTLESS_CONNECT)
if(MORVANDO_WERROR)
    target_compile_options(morvando_settings INTERFACE -Werror)
endif()
if(MORVANDO_SANITIZE)
    target_compile_options(morvando_settings INTERFACE -fsanitize=address,undefined
                                                       -fno-sanitize-recover=undefined
                                                       -fno-omit-frame-pointer)
    target_link_options(morvando_settings INTERFACE -fsanitize=address,undefined)
endif()
