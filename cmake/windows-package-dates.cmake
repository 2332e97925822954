# Read by cpack twice for the Windows zip: before the installation (CPACK_PROJECT_CONFIG_FILE),
# where it gives strip SOURCE_DATE_EPOCH for the PE time stamps, and before the zip is made
# (CPACK_PRE_BUILD_SCRIPTS), where it dates every file and folder to be zipped at it.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SPHERE_SOURCE_DATE_EPOCH})
if(DEFINED CPACK_TEMPORARY_INSTALL_DIRECTORY AND IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  execute_process(COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec touch -h
                          -d @${CPACK_SPHERE_SOURCE_DATE_EPOCH} {} + COMMAND_ERROR_IS_FATAL ANY)
endif()
