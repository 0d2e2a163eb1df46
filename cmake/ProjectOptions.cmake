# Compiler settings shared by the project's own targets.

# The engine's output is compared bit for bit with an independent implementation: no fused
# multiply-adds and no fast-math anywhere in the project.
add_compile_options(-ffp-contract=off -fno-fast-math)

if(QUILLOW_SANITIZE)
  add_compile_options(-fsanitize=${QUILLOW_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QUILLOW_SANITIZE})
endif()

# Strict warnings for the project's own sources. Third-party headers are included as system
# headers so that only our code is held to this.
set(QUILLOW_STRICT_WARNINGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wconversion -Wsign-conversion -Wdouble-promotion -Wnull-dereference
    -Wformat=2 -Wimplicit-fallthrough -Werror)

function(quillow_strict_warnings target)
  target_compile_options(${target} PRIVATE ${QUILLOW_STRICT_WARNINGS})
endfunction()

# The VST3 SDK sources that the framework compiles into its plug-in client and its VST3 hosting
# use four-character constants ('CcnK'). GCC reports those from its preprocessor, where the
# framework's own warning pragma cannot reach, so only these framework files get -Wno-multichar;
# the project's own files keep the warning.
function(quillow_quiet_framework_vst3_sources target)
  set_property(SOURCE
      "${QUILLOW_THIRD_PARTY}/juce/modules/juce_audio_processors/juce_audio_processors.cpp"
      "${QUILLOW_THIRD_PARTY}/juce/modules/juce_audio_processors_headless/juce_audio_processors_headless.cpp"
      "${QUILLOW_THIRD_PARTY}/juce/modules/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
      TARGET_DIRECTORY ${target}
      APPEND PROPERTY COMPILE_OPTIONS -Wno-multichar)
endfunction()
