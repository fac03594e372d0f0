# Each quoted text (records "quote NAME LINE TEXT" on standard input) that looks like what the
# program writes must be a whole line of it or a whole part of one, the parts of a line being split
# after each ": "; each piece (records "piece") must be in a line of it. A text looks so where three words in a row stand in a line of the program or of a
# page's shown runs, or where, holding a letter, it is a whole part of one.
# Variables: written (the lines that the program writes), shown (the lines of the pages' runs),
# causes (the system's texts of the causes that the program told, a line each).

# What varies named as such: a quoted value, '<found>' in a page, a cause, <cause> in a page, and
# which value of which set, since the program names each alike.
function normal(text,   i) {
  gsub(/\r/, "", text)
  gsub(/(^|[^A-Za-z])[xy] of the (first|second) coordinate set/, "&\003", text)
  gsub(/[xy] of the (first|second) coordinate set\003/, "\003", text)
  gsub(/'([^'\\]|\\.)*'(\.\.\.)?/, "\001", text)
  for (i = 1; i <= cause_count; i++) while (index(text, cause[i])) {
    text = substr(text, 1, index(text, cause[i]) - 1) "\002" substr(text, index(text, cause[i]) + length(cause[i]))
  }
  gsub(/<cause>/, "\002", text)
  return text
}

function trim(text) {
  gsub(/^[ \t]+|[ \t]+$/, "", text)
  return text
}

# Every run of whole parts of a line, without blanks at either end, and without a last colon too.
function add_parts(line, set,   n, part, rest, at, i, j, joined) {
  n = 0
  rest = line
  while ((at = index(rest, ": ")) > 0) {
    part[++n] = substr(rest, 1, at + 1)
    rest = substr(rest, at + 2)
  }
  if (rest != "") part[++n] = rest
  for (i = 1; i <= n; i++) {
    joined = ""
    for (j = i; j <= n; j++) {
      joined = joined part[j]
      set[trim(joined)] = 1
      if (trim(joined) ~ /:$/) set[substr(trim(joined), 1, length(trim(joined)) - 1)] = 1
    }
  }
}

function add_words(line,   n, word, i) {
  n = split(line, word, /[ \t]+/)
  for (i = 1; i + 2 <= n; i++) triple[word[i] " " word[i + 1] " " word[i + 2]] = 1
}

function looks_written(text,   n, word, i) {
  n = split(text, word, /[ \t]+/)
  for (i = 1; i + 2 <= n; i++) if ((word[i] " " word[i + 1] " " word[i + 2]) in triple) return 1
  return text ~ /[A-Za-z]/ && (text in shown_part)
}

BEGIN {
  FS = "\t"
  cause_count = split(causes, cause, "\n")
  while ((getline line < written) > 0) {
    line = normal(line)
    written_line[line] = 1
    add_parts(line, written_part)
    add_words(line)
    add_parts(line, shown_part)
  }
  while ((getline line < shown) > 0) {
    line = normal(line)
    add_words(line)
    add_parts(line, shown_part)
  }
}

# A piece of a line of another file, between quotes, variables, patterns and escapes, as a test
# or a script composes the program's output: where it looks like the program's, it stands in a line
# of it.
$1 == "piece" {
  text = trim(normal($4))
  if (!looks_written(text)) next
  for (line in written_line) if (index(line, text)) next
  print $2 ":" $3 ": \"" text "\" is in no line that the program writes"
}

$1 == "quote" {
  text = trim(normal($4))
  if (text == "" || !looks_written(text) || (text in written_part)) next
  gsub(/\001/, "'<found>'", text)
  gsub(/\002/, "<cause>", text)
  gsub(/\003/, "x of the first coordinate set", text)
  print $2 ":" $3 ": \"" text "\" is not a whole line, or a whole part of one, that the program writes"
}
