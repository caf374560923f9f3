# What `cmake --install` puts under the prefix: the pelko binary, its manual page and its shell
# completions. The page and the completion scripts are generated at build time by the freshly
# linked pelko itself (its hidden --help-man and --completion-script-* flags), so they always
# match the command tree of the binary they ship with. The emulator installs from its own
# folder, in a component of its own.

set(PELKO_GENERATED_DOCS ${CMAKE_BINARY_DIR}/generated)

# Generates `file` under PELKO_GENERATED_DOCS from the output of `pelko <flag>`.
function(pelko_generate file flag)
  add_custom_command(
    OUTPUT ${PELKO_GENERATED_DOCS}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PELKO_GENERATED_DOCS}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:pelko> -DARGS=${flag}
            -DOUTPUT=${PELKO_GENERATED_DOCS}/${file} -P ${CMAKE_CURRENT_LIST_DIR}/run_to_file.cmake
    DEPENDS pelko ${CMAKE_CURRENT_LIST_DIR}/run_to_file.cmake
    COMMENT "Generating ${file} from pelko ${flag}"
    VERBATIM)
endfunction()

pelko_generate(pelko.1 --help-man)
pelko_generate(pelko.bash-completion --completion-script-bash)
pelko_generate(_pelko --completion-script-zsh)
pelko_generate(pelko.fish --completion-script-fish)
add_custom_target(pelko_docs ALL DEPENDS
  ${PELKO_GENERATED_DOCS}/pelko.1 ${PELKO_GENERATED_DOCS}/pelko.bash-completion
  ${PELKO_GENERATED_DOCS}/_pelko ${PELKO_GENERATED_DOCS}/pelko.fish)

install(TARGETS pelko RUNTIME DESTINATION bin COMPONENT pelko)
install(FILES ${PELKO_GENERATED_DOCS}/pelko.1 DESTINATION share/man/man1 COMPONENT pelko)
install(FILES ${PELKO_GENERATED_DOCS}/pelko.bash-completion
  DESTINATION share/bash-completion/completions RENAME pelko COMPONENT pelko)
install(FILES ${PELKO_GENERATED_DOCS}/_pelko DESTINATION share/zsh/site-functions COMPONENT pelko)
# fish loads the completions of installed programs from vendor_completions.d, local or packaged.
install(FILES ${PELKO_GENERATED_DOCS}/pelko.fish DESTINATION share/fish/vendor_completions.d
  COMPONENT pelko)
