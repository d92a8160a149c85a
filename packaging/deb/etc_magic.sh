# The block of /etc/magic that the package keeps, between two marker lines. libmagic reads its
# compiled database and /etc/magic (or /etc/magic.mgc in its place) and nothing else, and its
# magic has no include, so /etc/magic is the one place where a package's magic reaches file(1).
# The administrator's own lines there are never touched: the block is added after them, replaced
# whole on an upgrade and taken out on removal, leaving the file as it was.
magic_file=/etc/magic
magic_source=@JW_DEB_MAGIC_SOURCE@
magic_begin='# >>> jwfilter: JustWrite and Q&A Write documents (kept here by the jwfilter package)'
magic_end='# <<< jwfilter'

# The file without the block. A begin marker whose end marker was deleted is left with what
# follows it up to the next begin marker or the end: what is not certainly the block stays.
magic_without_block() {
  awk -v begin="$magic_begin" -v end="$magic_end" '
    $0 == begin { printf "%s", held; held = $0 "\n"; next }
    held != "" { held = held $0 "\n"; if ($0 == end) held = ""; next }
    { print }
    END { printf "%s", held }' "$1"
}

# Puts standard input in place of the file, with its owner and mode, when they differ; the file
# is replaced by a rename, so a reader never sees half of it.
magic_replace() {
  new=$(mktemp "$1.jwfilter-XXXXXX")
  cat >"$new"
  if cmp -s "$new" "$1"; then
    rm -f "$new"
    return 0
  fi
  chown --reference="$1" "$new"
  chmod --reference="$1" "$new"
  mv -f "$new" "$1"
}

# Without /etc/magic (libmagic1 not installed) there is nothing to add to; the package's trigger
# on that file adds the block when libmagic1 brings it, or brings it back after an upgrade of
# libmagic1 replaced the file.
magic_add_block() {
  [ -f "$magic_file" ] && [ -f "$magic_source" ] || return 0
  target=$(readlink -f "$magic_file")
  {
    magic_without_block "$target"
    printf '%s\n' "$magic_begin"
    cat "$magic_source"
    printf '%s\n' "$magic_end"
  } | magic_replace "$target"
}

magic_remove_block() {
  [ -f "$magic_file" ] || return 0
  target=$(readlink -f "$magic_file")
  magic_without_block "$target" | magic_replace "$target"
}
