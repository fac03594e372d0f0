# The README for someone who installed a package: the page without the sections that build, test
# or port it, with the package's own part (the file install_part) in place of the Install
# section, and without a sentence that points into the source tree.
# A sentence that points into the source tree names one of these.
BEGIN { after_blank = 1; tree = "CONTRIBUTING\\.md|man/distance\\.1\\.in|Quick start|test line" }
function flush(    text, count, pieces, i, kept, line, word, words, n) {
  if (paragraph == "") return
  text = paragraph
  paragraph = ""
  if (text !~ tree) {
    printf "%s", text
    return
  }
  # Taken apart at its sentences' ends, and the rest laid out again.
  gsub(/\n/, " ", text)
  sub(/ +$/, "", text)
  count = split(text, pieces, /\. /)
  kept = ""
  for (i = 1; i <= count; i++) {
    if (i < count) pieces[i] = pieces[i] "."
    if (pieces[i] ~ tree) continue
    kept = kept == "" ? pieces[i] : kept " " pieces[i]
  }
  # Nor the blank line after a paragraph that is gone.
  if (kept == "") { dropped = 1; return }
  if (kept !~ /[.:;]$/) kept = kept "."
  n = split(kept, words, / +/)
  line = ""
  for (i = 1; i <= n; i++) {
    word = words[i]
    if (line != "" && length(line) + 1 + length(word) > 96) {
      print line
      line = word
    } else {
      line = line == "" ? word : line " " word
    }
  }
  print line
}
/^## / {
  flush()
  skip = $0 == "## Quick start" || $0 == "## Platforms" || $0 == "## Other systems" ||
    $0 == "## Working on it"
  if ($0 == "## Install") {
    while ((getline part < install_part) > 0) print part
    print ""
    skip = 1
  }
}
skip { next }
/^```/ { flush(); fenced = !fenced; print; next }
fenced { print; next }
/^$/ { flush(); if (!dropped) print; dropped = 0; in_paragraph = 0; after_blank = 1; next }
# A paragraph's lines are held until its end, so that a sentence can be taken out of it.
in_paragraph || after_blank && !/^(- |\||#| )/ {
  in_paragraph = 1
  after_blank = 0
  paragraph = paragraph $0 "\n"
  next
}
{ after_blank = 0; print }
END { flush() }
