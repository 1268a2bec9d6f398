# Read by CPack before it makes a package (CPACK_PROJECT_CONFIG_FILE). CPack stamps every member
# of the package, and the Debian package's own members, with SOURCE_DATE_EPOCH when it is set;
# otherwise with the moment of packaging, so that no two packages were alike. The caller's value
# wins; else the time of the last commit of the checkout; else, in a tree without git (a source
# archive), the date of the newest entry of the Debian changelog, which only a release changes.
# Worked out here, at packaging time, rather than when configuring: a commit made since then
# counts.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}', not a number of seconds")
  endif()
  message(NOTICE "SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}, the caller's")
  return()
endif()

execute_process(
  # Whoever owns the checkout: a builder other than its owner gets the same time, not git's
  # refusal and the fallback's.
  COMMAND git -c safe.directory=${CPACK_MIRVADO_SOURCE_DIR} -C ${CPACK_MIRVADO_SOURCE_DIR}
    log -1 --format=%ct
  OUTPUT_VARIABLE Epoch
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE Failed)
set(From "the last commit")
if(Failed OR NOT Epoch MATCHES "^[0-9]+$")
  # The signature line of an entry: " -- Maintainer  Thu, 17 Dec 2026 08:00:00 +0000"; the
  # newest entry comes first.
  file(STRINGS ${CPACK_MIRVADO_CHANGELOG} Signatures REGEX "^ -- .*  ")
  list(GET Signatures 0 Newest)
  string(REGEX REPLACE "^ -- .*  " "" Date "${Newest}")
  execute_process(
    COMMAND date -u -d "${Date}" +%s
    OUTPUT_VARIABLE Epoch
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE Failed)
  set(From "the date of the changelog's newest entry")
  if(Failed OR NOT Epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No SOURCE_DATE_EPOCH: no git history in ${CPACK_MIRVADO_SOURCE_DIR}, "
      "and the date '${Date}' in ${CPACK_MIRVADO_CHANGELOG} does not read as a date")
  endif()
endif()
message(NOTICE "SOURCE_DATE_EPOCH=${Epoch}, ${From}")
set(ENV{SOURCE_DATE_EPOCH} ${Epoch})
