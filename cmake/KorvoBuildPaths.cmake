# The tree's own paths inside the programs it builds. Sources are compiled with
# -fexec-charset=CP932 (the library's texts are cp932), which converts every
# string literal, __FILE__ and a path given as a definition among them: a path
# holding a character code page 932 lacks ("é") stops the compiler, and a
# Japanese one becomes Shift-JIS bytes, which name no Linux folder.

# Compile options that make __FILE__ (the tracked allocator's source names,
# GoogleTest's messages) the file's path inside the source or build tree, whatever
# the tree's own path. The build tree's prefix is given last: GCC tries the last
# one first, and the build tree may lie inside the source tree.
function(korvo_tree_relative_file_names out)
  set(${out} -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/= -fmacro-prefix-map=${CMAKE_BINARY_DIR}/= PARENT_SCOPE)
endfunction()

# Windows programs name files through the ANSI code page, 932 under Wine's
# Japanese locale (the library takes cp932 paths, as on Windows): a tree whose
# path that code page cannot write, they cannot name at all (the build's own
# steps pass them paths in the tree). The Windows builds refuse such a tree at
# once, saying so, rather than fail in the compiler or under Wine.
function(korvo_require_windows_nameable_path path)
  execute_process(COMMAND printf %s "${path}" COMMAND iconv -f UTF-8 -t CP932
                  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${path} holds characters that code page 932 cannot write: the Windows programs "
                        "built here name their files in that code page under Wine, so they could not name "
                        "this tree. Check out and build under a path of ASCII or Japanese characters "
                        "(the host build takes any path).")
  endif()
endfunction()

# Ninja reads the dependency files the compiler writes (the headers each object
# depends on) only up to a "'" in a path: under such a path it found none of
# them and rebuilt every object at every build. tools/build.sh builds such a tree
# through a link whose path holds no quote.
function(korvo_require_quote_free_path path)
  if(CMAKE_GENERATOR MATCHES "Ninja" AND path MATCHES "'")
    message(FATAL_ERROR "${path} holds a ': Ninja reads the compiler's dependency files only up to it, so every "
                        "object would be rebuilt at every build. Build through tools/build.sh (it takes a link "
                        "without the quote), or configure through such a link yourself.")
  endif()
endfunction()

# Defines name as a string literal of the path for the target's code: the
# path's own bytes in a host program (non-ASCII bytes as octal escapes, which the
# conversion leaves alone); in a Windows program its cp932 form, which the
# compiler's conversion makes.
function(korvo_define_build_path target name path)
  if(WIN32)
    target_compile_definitions(${target} PRIVATE ${name}="${path}")
    return()
  endif()
  string(HEX "${path}" hex)
  string(LENGTH "${hex}" length)
  set(literal "")
  if(length GREATER 0)
    math(EXPR last "${length} - 2")
    foreach(at RANGE 0 ${last} 2)
      string(SUBSTRING "${hex}" ${at} 2 pair)
      math(EXPR byte "0x${pair}")
      if(byte LESS 128 AND NOT byte EQUAL 34 AND NOT byte EQUAL 92)   # ASCII but '"' and '\'
        string(ASCII ${byte} character)
        string(APPEND literal "${character}")
      else()
        math(EXPR high "${byte} / 64")
        math(EXPR middle "(${byte} / 8) % 8")
        math(EXPR low "${byte} % 8")
        string(APPEND literal "\\${high}${middle}${low}")
      endif()
    endforeach()
  endif()
  target_compile_definitions(${target} PRIVATE ${name}="${literal}")
endfunction()
