# FOLDER/a and FOLDER/b, and the links FOLDER/link → a and FOLDER/other → b, made afresh.
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/a ${FOLDER}/b)
file(CREATE_LINK a ${FOLDER}/link SYMBOLIC)
file(CREATE_LINK b ${FOLDER}/other SYMBOLIC)
