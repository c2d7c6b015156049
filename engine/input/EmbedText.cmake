# Writes a text file as a C++ raw string literal, so the shipped defaults are also built in.
file(READ "${IN}" content)
file(WRITE "${OUT}.tmp" "R\"hf_embed(${content})hf_embed\"\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
