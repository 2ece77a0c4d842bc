# Builds a zip package whose program sits in a sub-folder.
# Inputs: STAGE OUTPUT PAYLOAD ENTRYPOINT NAME VERSION; SLUG and PACKER (zandori-pack)
# to pack it with its manifest beside it, as makers publish.
file(REMOVE_RECURSE "${STAGE}")
get_filename_component(entry_dir "${ENTRYPOINT}" DIRECTORY)
get_filename_component(entry_name "${ENTRYPOINT}" NAME)
file(MAKE_DIRECTORY "${STAGE}/${entry_dir}")
file(COPY_FILE "${PAYLOAD}" "${STAGE}/${ENTRYPOINT}")
file(CHMOD "${STAGE}/${ENTRYPOINT}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(WRITE "${STAGE}/README.txt" "${NAME} ${VERSION} (Zandori sample). Start ${ENTRYPOINT}.\n")
file(REMOVE "${OUTPUT}")
if(PACKER)
  get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
  execute_process(
    COMMAND "${PACKER}" "${STAGE}" --slug "${SLUG}" --version "${VERSION}" --out "${out_dir}"
    OUTPUT_QUIET
    RESULT_VARIABLE failed)
else()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUTPUT}" --format=zip -- "${entry_dir}" README.txt
    WORKING_DIRECTORY "${STAGE}"
    RESULT_VARIABLE failed)
endif()
if(failed)
  message(FATAL_ERROR "could not write ${OUTPUT}")
endif()
