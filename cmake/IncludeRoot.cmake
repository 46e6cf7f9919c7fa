# Gives a library an include root that holds its own folder and nothing else: a folder in the
# build tree with a link named after the source folder, so that "protocol/Records.h" is spelt as
# before. The root is PUBLIC, so the roots of the libraries below come along through
# target_link_libraries, and a header of a layer above is not found: an upward include fails to
# compile rather than only to link.
function(varnik_include_root target folder)
    set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
endfunction()
