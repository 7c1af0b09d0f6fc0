#pragma once
// A parameter set turned into the encoder's option string and the one-line summary, and the
// two-way lookup between a choice's option value and its display text.
#include "engine/Failure.h"
#include "engine/ParamCell.h"

#include <QString>
#include <QStringList>

// " -switch value -switch value" from the enabled first-level cells, in order; empty for a
// null root. Empty when it cannot be built, with "Function:GetParamFromTree(CMpegStructs
// m_SetParamCells) ERROR!" in *failure, or, without failure, given to TellFailure. Safe on any
// thread: it only reads the set.
QString GetParamFromTree(const ParamTree& root, Failure* failure = nullptr);

// The option string of a parameter-set file as loaded, without edits (empty for a missing
// file). Rebuilds g_ParamIdMap, like every load.
QString GetParamFromFile(const QString& path);

// "Video:%s,size:%s,BitRate:%s,FrameRate:%s,Audio:%s,BitRate:%s,Sample Rate:%s,Channels:%s"
// from the choice cells "vcodec", "s", "vb", "r", "acodec", "ab", "ar", "ac" (an "aspect"
// choice cell must be there too). A set lacking one of them shows "GetShowParamFromTree Error!"
// and gives an empty text; a null root gives an empty text without a message.
QString GetShowParamFromTree(const ParamTree& root);

// Choice entries "value|text", compared without regard to the case of A-Z.
// direction 1: text -> value; any other: value -> text. Returns 1 on a match (the other text
// set as the entry spells it), 0 when none matches (both left alone), and -1 when an entry
// without "|" was met that had to be split first (a broken set; both left alone).
int LookupOptionPair(const ParamTree& cell, QString& text, QString& value, int direction);

// The aspect mode (1-7) the set's first "aspect" cell chooses; -1 when there is no such cell
// or no valid choice; 0 when the chosen value holds no number.
int GetAspectMode(const ParamTree& root);

// What a choice cell writes after its switch, as one option word (see QuoteOptionValue): empty
// when nothing (no choice, a "|text" entry, a word choice the grid stored as text or as "0").
QString ChoiceOptionValue(const _param_CELL& cell);

// A text value as one option word: quoted (with \" and \\ escapes) when it holds blanks or
// quotes or starts with "-", so typed metadata can neither split into several words nor pass
// for a switch.
QString QuoteOptionValue(const QString& value);

// The words of an option string, split at blanks outside double quotes. Each word is kept as
// written, quotes and escapes included, so words joined again with blanks give every quoted
// value back byte for byte. Every reader of option words goes through here.
QStringList SplitOptionWords(const QString& options);

// What a word stands for: its quotes removed, \" and \\ inside them unescaped.
QString OptionWordValue(const QString& word);

// The encoder's arguments for an option string: the values of its words.
QStringList OptionArguments(const QString& options);
