# The parts of a page that tell what the program does, one record a line, its fields split by tabs:
#   run NAME LINE LINES    a block that shows output: a command and what it writes, or a dialogue;
#                          LINES are its lines, each ended by \036
#   quote NAME LINE TEXT   a text quoted in prose: a code span, bold words in a manual page, a
#                          double-quoted text or an indented line in a plain-text page; an italic
#                          word of a manual page is written <word>, the name of what varies there
#   claim NAME LINE INPUT RESULT   a sentence that says what the program writes for an input, as
#                          printf reads it: a line or a whole part of one
#   typed NAME LINE INPUT RESULT   a sentence that says what a value typed at the first prompt
#                          gives; in a plain-text page, RESULT may be the next indented block's
#   quoted NAME LINE COUNT a sentence that says how many characters a quote shows at most
#   escape NAME LINE TEXT  a sentence that says how a quote shows a byte: TEXT and two hex digits
#   cut NAME LINE TEXT     a sentence that says what stands after a quote that was cut
#   loose NAME LINE TEXT   a result told in a form that no check can run
#   decimals NAME LINE COUNT       a sentence that says how many decimals the result has
# Variables: name (the page as a maintainer knows it), format (md, man, txt or plain).

function emit(kind, text) { printf "%s\t%s\t%d\t%s\n", kind, name, FNR, text }

# A manual page's text as man shows it in ASCII.
function unescape(text) {
  gsub(/\\\(aq/, "'", text)
  gsub(/\\\((oq|cq)/, "'", text)
  gsub(/\\-/, "-", text)
  gsub(/\\ /, " ", text)
  gsub(/\\&/, "", text)
  gsub(/\\e/, "\\", text)
  return text
}

# The arguments of a macro that sets them in two faces by turns: bold kept, italic named.
function faces(line,   face, n, argument, copy) {
  face = substr(line, 2, 2)
  line = substr(line, 4)
  n = 0
  copy = ""
  while (match(line, /^ *("[^"]*"|[^ ]+)/)) {
    argument = substr(line, RSTART, RLENGTH)
    line = substr(line, RSTART + RLENGTH)
    gsub(/^ *"?|"$/, "", argument)
    argument = unescape(argument)
    if (substr(face, n % 2 + 1, 1) == "B") copy = copy argument
    else if (substr(face, n % 2 + 1, 1) == "I") copy = copy "<" argument ">"
    else {
      if (copy != "") emit("quote", copy)
      copy = ""
    }
    n++
  }
  if (copy != "") emit("quote", copy)
}

# Each text between two marks, as a quote.
function spans(text, mark,   n, piece, i) {
  n = split(text, piece, mark)
  for (i = 2; i < n; i += 2) emit("quote", piece[i])
}

# The sentences of a line that tell a result or a number of decimals. The marks of a quote are
# \037 already.
function claims(text,   rest, input, result, numbers) {
  rest = text
  while (match(rest, /\037[^\037]*\037 typed after \037[^\037]*\037 gives( \037[^\037]*\037|$)/)) {
    input = substr(rest, RSTART + 1, RLENGTH - 1)
    rest = substr(rest, RSTART + RLENGTH)
    result = input
    sub(/\037.*/, "", input)
    sub(/.* gives ?/, "", result)
    gsub(/\037/, "", result)
    if (result == "") typed_input = input
    else emit("typed", input "\t" result)
  }
  rest = text
  if (match(tolower(rest), /at most [0-9]+ characters/)) {
    rest = substr(rest, RSTART + 8, RLENGTH - 8)
    sub(/ .*/, "", rest)
    emit("quoted", rest)
  }
  rest = text
  while (match(rest, /printf '[^']*' \| distance\037?,? (prints|gives|writes|quotes|shows) (\037[^\037]*\037|[^ ,;\037]+)/)) {
    input = substr(rest, RSTART, RLENGTH)
    rest = substr(rest, RSTART + RLENGTH)
    result = input
    sub(/^[^\037]*distance\037?,? [a-z]+ /, "", result)
    if (result !~ /^\037/) sub(/[.:]$/, "", result)
    gsub(/\037/, "", result)
    sub(/^printf '/, "", input)
    sub(/' \|.*/, "", input)
    emit("claim", input "\t" result)
  }
  gsub(/printf '[^']*' \| distance\037?,? (prints|gives|writes|quotes|shows) (\037[^\037]*\037|[^ ,;\037]+)/, "", text)
  rest = text
  if (match(rest, /\037?\\[A-Za-z]\037? and two (lowercase )?hex digits/)) {
    rest = substr(rest, RSTART, RLENGTH)
    gsub(/\037| and two| digits/, "", rest)
    emit("escape", rest)
  }
  rest = text
  if (match(rest, /\037[^\037 ]+\037 after (it|the quote|the closing quote) where/)) {
    rest = substr(rest, RSTART + 1, RLENGTH)
    sub(/\037.*/, "", rest)
    emit("cut", rest)
  }
  gsub(/\037/, "", text)
  rest = text
  while (match(rest, /\(-?[0-9]+, ?-?[0-9]+\)( to | and |-)\(-?[0-9]+, ?-?[0-9]+\) prints [^ ,;]+/)) {
    input = substr(rest, RSTART, RLENGTH)
    rest = substr(rest, RSTART + RLENGTH)
    result = input
    sub(/.* prints /, "", result)
    sub(/[.:]$/, "", result)
    sub(/ prints .*/, "", input)
    sub(/\)( to | and |-)\(/, " ", input)
    gsub(/[^-0-9]+/, " ", input)
    gsub(/^ | $/, "", input)
    emit("claim", input "\t" result)
  }
  gsub(/\(-?[0-9]+, ?-?[0-9]+\)( to | and |-)\(-?[0-9]+, ?-?[0-9]+\) prints [^ ,;]+/, "", text)
  if (match(text, /(^| )(prints|gives|shows) -?[0-9]+\.[0-9]/)) emit("loose", substr(text, RSTART))
  rest = text
  while (match(rest, /(^|[^A-Za-z])(one|two|three|four|five|six|seven|eight|nine|[0-9]+)[ -]decimals?([^A-Za-z]|$)/)) {
    numbers = substr(rest, RSTART, RLENGTH)
    rest = substr(rest, RSTART + RLENGTH)
    gsub(/^[^A-Za-z0-9]|[ -]decimals?([^A-Za-z]|$)/, "", numbers)
    emit("decimals", numbers)
  }
}

function end_block(   first) {
  if (block != "" && typed_input != "") {
    first = block
    sub(/\036.*/, "", first)
    printf "typed\t%s\t%d\t%s\t%s\n", name, block_line, typed_input, first
  }
  if (block != "") printf "run\t%s\t%d\t%s\n", name, block_line, block
  block = ""
  typed_input = ""
}

FNR == 1 { fence = 0; example = 0; block = "" }
{ sub(/\r$/, "") }

format == "md" {
  if (/^ *```/) {
    if (fence) end_block()
    fence = !fence
    block_line = FNR + 1
    next
  }
  if (fence) {
    block = block $0 "\036"
    next
  }
  line = $0
  gsub(/\\\|/, "|", line)
  spans(line, "`")
  gsub(/`|\*\*/, "\037", line)
  claims(line)
  next
}

format == "man" {
  if (/^\.nf/) { example = 1; block_line = FNR + 1; next }
  if (/^\.fi/) { example = 0; end_block(); next }
  if (example) { block = block unescape($0) "\036"; next }
  if (/^\.B /) { line = substr($0, 4); gsub(/^"|"$/, "", line); emit("quote", unescape(line)) }
  else if (/^\.(BI|IB|BR|RB|IR|RI) /) faces($0)
  else if (!/^\./) {
    line = $0
    while (match(line, /\\fB[^\\]*\\f[RP]/)) {
      emit("quote", unescape(substr(line, RSTART + 3, RLENGTH - 6)))
      line = substr(line, RSTART + RLENGTH)
    }
  }
  if (!/^\.(TH|SH|SS)/) {
    line = unescape($0)
    gsub(/\\f[BI]|\\f[RP]/, "\037", line)
    claims(line)
  }
  next
}

format == "txt" {
  if (/^    /) {
    if (block == "") block_line = FNR
    line = $0
    sub(/^    /, "", line)
    block = block line "\036"
    next
  }
  if (!/^ *$/) end_block()
  spans($0, "\"")
  line = $0
  gsub(/"/, "\037", line)
  claims(line)
  next
}

{ claims($0) }

END { end_block() }
