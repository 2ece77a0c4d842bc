# Builds a self-extracting setup program: the script header followed by the
# game binary in base64.
# Inputs: TEMPLATE OUTPUT PAYLOAD SLUG NAME EXECUTABLE VERSION
configure_file("${TEMPLATE}" "${OUTPUT}.tmp" @ONLY NEWLINE_STYLE UNIX)
execute_process(COMMAND base64 "${PAYLOAD}" OUTPUT_VARIABLE encoded RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "base64 failed for ${PAYLOAD}")
endif()
file(APPEND "${OUTPUT}.tmp" "${encoded}")
file(CHMOD "${OUTPUT}.tmp" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
