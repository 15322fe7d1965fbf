# cmake -D HOME_FOLDER=<folder> -P FreshTestHome.cmake: empties the tests' home folder
# and makes it again with the folders its environment names (the runtime folder
# private to the user, as the XDG runtime folder must be).
if(NOT HOME_FOLDER)
  message(FATAL_ERROR "HOME_FOLDER is not set")
endif()
file(REMOVE_RECURSE "${HOME_FOLDER}")
file(MAKE_DIRECTORY "${HOME_FOLDER}/.config" "${HOME_FOLDER}/.cache" "${HOME_FOLDER}/.local/share"
     "${HOME_FOLDER}/.local/state")
file(MAKE_DIRECTORY "${HOME_FOLDER}/.runtime")
file(CHMOD "${HOME_FOLDER}/.runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
