#pragma once

// The formatter's run over a whole command line.
//
// - The documents are the entries of the -F list (formatted in place), then
//   the positional arguments (formatted in place with -i, else written to
//   standard output one after the other).
// - A document is formatted completely in memory first. One that cannot be
//   read, does not parse, or whose formatted text does not parse back to the
//   same program is reported on standard error and never written: in place
//   it stays as it was, to standard output nothing of it is written.
// - In place, the new text goes to a temporary file beside the document that
//   then takes the document's name (see FileWriter); no backup is left
//   behind. A document that already has the formatted text is not touched.
//   The document keeps its mode (and its owner where permitted); a symbolic
//   link stays and the file it names gets the text. A read-only document is
//   refused, and so is one that changed after it was read (its size,
//   modification time or bytes differ): the newer text stays.
// - A document that is not valid UTF-8 is refused with the offset of its
//   first bad byte: a lossy decoding is never written.
// - Without --force the run stops at the first document that fails; with it,
//   the remaining documents are still formatted. Either way the exit code is
//   then non-zero.
// - --write-defaults writes ".zelformat.ini" with the default settings into
//   the working folder and formats nothing.
// - --dry-run prints, for each document, the settings file that serves it
//   and formats nothing.
// - An indent width above 1000 columns is refused for the document it applies
//   to (a negative one indents nothing).
// - -s FILE reads FILE as the only settings file (no search per document).
//
// Exit codes: 0 success; 1 a bad command line (its message on standard
// error); 2 a document could not be formatted or written.

#include "vyr/core/vstringlist.h"

enum ZelformatExitCode { ExitSuccess = 0, ExitBadCommandLine = 1, ExitDocumentFailed = 2 };

int runZelformatTool(const VStringList &arguments);
