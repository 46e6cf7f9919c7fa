# Raster copies of SVG drawings, rendered at build time with rsvg-convert (Debian's librsvg2-bin),
# so the SVG stays the one source of every size. Windows has no Qt Svg, and icon themes and .ico
# files want fixed sizes anyway.
#
#   varnik_render_svgs(<out-var> OUTPUT_DIR <dir> SIZES <px>... SVGS <file>...)
#
# Renders each SVG to <dir>/<px>/<name>.png, fitted into <px> x <px> with its aspect kept; <name> is the SVG's file name
# without its extension. <out-var> receives every PNG path. The PNGs are outputs of custom
# commands in the calling directory: list them among a target's sources (or resources, or an
# add_custom_target's DEPENDS) there so that they get built.
find_program(VARNIK_RSVG_CONVERT rsvg-convert)
if(NOT VARNIK_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert not found: install Debian's librsvg2-bin "
        "(scripts/install-deps.sh does)")
endif()

function(varnik_render_svgs out)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIR" "SIZES;SVGS")
    if(NOT arg_OUTPUT_DIR OR NOT arg_SIZES OR NOT arg_SVGS)
        message(FATAL_ERROR "varnik_render_svgs: OUTPUT_DIR, SIZES and SVGS are all needed")
    endif()
    set(pngs)
    foreach(svg IN LISTS arg_SVGS)
        get_filename_component(svg "${svg}" ABSOLUTE)
        get_filename_component(name "${svg}" NAME_WLE)
        foreach(size IN LISTS arg_SIZES)
            if(NOT size MATCHES "^[1-9][0-9]*$")
                message(FATAL_ERROR "varnik_render_svgs: size '${size}' is not a pixel count")
            endif()
            set(png "${arg_OUTPUT_DIR}/${size}/${name}.png")
            add_custom_command(OUTPUT "${png}"
                COMMAND ${CMAKE_COMMAND} -E make_directory "${arg_OUTPUT_DIR}/${size}"
                COMMAND ${VARNIK_RSVG_CONVERT} --width=${size} --height=${size}
                        --keep-aspect-ratio --output "${png}" "${svg}"
                DEPENDS "${svg}"
                COMMENT "Rendering ${name}.png at ${size} px"
                VERBATIM)
            list(APPEND pngs "${png}")
        endforeach()
    endforeach()
    set(${out} ${pngs} PARENT_SCOPE)
endfunction()
