# The layers and what each may include. A source that includes a layer above
# its own, or Qt outside the window, stops the configuration with the list of
# offending lines, so a forbidden include never builds.
#
#   base  <  yaml  <  rpg  <  convert  <  core  <  cli
#                     rpg  <  model  <  ui (ui/*/model stays Qt-free)  <  app
#                              model  <  cli (the project doctor's checks)
#
# Inside ui, the areas' own rules follow (TAVREL_UI_AREA_RULES).
#
# The command line may include the window's Qt-free headers (the map picture
# of `tavrel render`), the project model's Qt-free merge of `tavrel merge` and
# its derived data (the search data of `tavrel search`); it still may not
# include Qt itself.

set(TAVREL_LAYER_RULES
  "base:base"
  "yaml:base yaml"
  "rpg:base yaml rpg"
  "convert:base yaml rpg convert"
  "core:base yaml rpg convert core"
  "model:base yaml rpg model"
  "cli:base yaml rpg convert core model ui cli"
  "ui:base yaml rpg convert core model ui"
  "app:base yaml rpg convert core model ui app")
# Inside the window, areas that only some others may include, each with those
# that may ("cli" and "app" stand for those layers; the shell hosts every
# section). An area not named here may be included by any part of the window.
# The System section draws a map with the maps renderer to pick a starting
# position on it.
set(TAVREL_UI_AREA_RULES
  "events:events database system shell"
  "maps:maps events system shell cli")

# Layers whose code must not see Qt: everything but the window and main().
set(TAVREL_QT_FREE base yaml rpg convert core model cli)

function(tavrel_check_layers)
  set(problems "")
  foreach(rule ${TAVREL_LAYER_RULES})
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 layer)
    list(GET parts 1 allowed)
    string(REPLACE " " ";" allowed "${allowed}")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${layer}/*.cpp ${CMAKE_SOURCE_DIR}/${layer}/*.h)
    list(FIND TAVREL_QT_FREE ${layer} qtFree)
    foreach(f ${files})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
      # The area of the window the file belongs to, or its layer outside ui/.
      set(area ${layer})
      if(rel MATCHES "^ui/([^/]+)/")
        set(area ${CMAKE_MATCH_1})
      endif()
      # The Qt-free logic of the window's areas.
      set(noQt ${qtFree})
      if(rel MATCHES "^ui/[^/]+/model/")
        set(noQt 0)
      endif()
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(line ${lines})
        if(line MATCHES "include[ \t]*\"([a-z_]+)/")
          list(FIND allowed ${CMAKE_MATCH_1} ok)
          if(ok EQUAL -1 AND EXISTS ${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1})
            string(APPEND problems "\n  ${rel}: ${line}  (${layer} may include: ${allowed})")
          endif()
        endif()
        if(line MATCHES "include[ \t]*\"ui/([a-z_]+)/")
          set(target ${CMAKE_MATCH_1})
          foreach(areaRule ${TAVREL_UI_AREA_RULES})
            string(REPLACE ":" ";" areaParts "${areaRule}")
            list(GET areaParts 0 guarded)
            list(GET areaParts 1 includers)
            string(REPLACE " " ";" includers "${includers}")
            list(FIND includers ${area} mayInclude)
            if(guarded STREQUAL target AND mayInclude EQUAL -1)
              string(REPLACE ";" " " names "${includers}")
              string(APPEND problems "\n  ${rel}: ${line}  (ui/${guarded} may be included by: ${names})")
            endif()
          endforeach()
        endif()
        if(NOT noQt EQUAL -1 AND line MATCHES "include[ \t]*<(Q[A-Za-z]*|Qsci/)")
          string(APPEND problems "\n  ${rel}: ${line}  (no Qt below the window)")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "Includes across the layers:${problems}")
  endif()
endfunction()

tavrel_check_layers()

# Each layer's library compiles against a view of the tree that holds only the
# layers it may include (links in the build folder), so an include across the
# layers fails to compile as well.
function(tavrel_layer_view target layer)
  set(view ${CMAKE_BINARY_DIR}/layer-views/${layer})
  foreach(rule ${TAVREL_LAYER_RULES})
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 name)
    if(name STREQUAL layer)
      list(GET parts 1 allowed)
      string(REPLACE " " ";" allowed "${allowed}")
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${view})
  foreach(l ${allowed})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${l} AND NOT EXISTS ${view}/${l})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${l} ${view}/${l} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(dirs ${target} INCLUDE_DIRECTORIES)
  if(NOT dirs)
    set(dirs "")
  endif()
  list(REMOVE_ITEM dirs ${CMAKE_SOURCE_DIR})
  set_property(TARGET ${target} PROPERTY INCLUDE_DIRECTORIES ${view} ${dirs})
endfunction()
