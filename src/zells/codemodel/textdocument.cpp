/*
 * Splits a text into line blocks and answers lookups by block number. setPlainText rebuilds the
 * block list in one pass, and the lookups hand out copies of its entries. Each copy points back to
 * its document, so neighbours, user state and text are fetched from the document at call time.
 */
#include "zells/codemodel/textdocument.h"

namespace Utils {

TextBlock TextBlock::next() const
{
    return m_document ? m_document->findBlockByNumber(m_blockNumber + 1) : TextBlock();
}

TextBlock TextBlock::previous() const
{
    // Block 0 asks for number -1, which findBlockByNumber answers with the invalid block.
    return m_document ? m_document->findBlockByNumber(m_blockNumber - 1) : TextBlock();
}

int TextBlock::userState() const
{
    return m_document ? m_document->userState(m_blockNumber) : -1;
}

void TextBlock::setUserState(int state)
{
    if (m_document)
        m_document->setUserState(m_blockNumber, state);
}

VString TextBlock::text() const
{
    if (!m_document)
        return VString();
    return m_document->toPlainText().mid(m_position, m_length);
}

TextDocument::TextDocument(const VString &text)
{
    setPlainText(text);
}

void TextDocument::setPlainText(const VString &text)
{
    m_content = text;
    // Cleared before the empty-text return, so that an empty text leaves no block of the old one.
    m_blocks.clear();
    const vsizetype size = m_content.size();
    if (size == 0)
        return;
    auto append = [this](vsizetype start, vsizetype end) {
        Block b;
        b.block.setDocument(this);
        // The list size before the append is the new entry's index; findBlockByNumber relies on
        // number and index being equal.
        b.block.setBlockNumber(int(m_blocks.size()));
        b.block.setPosition(int(start));
        b.block.setLength(int(end - start));
        m_blocks.append(b);
    };
    const char16_t *units = m_content.utf16();
    vsizetype start = 0;
    for (vsizetype i = 0; i < size; ++i) {
        if (units[i] != u'\n' && units[i] != u'\r')
            continue;
        // Steps over the line feed so that the pair ends one block: "a\r\nb" gives block 0 at
        // position 0 with length 3 and block 1 at position 3 with length 1.
        if (units[i] == u'\r' && i + 1 < size && units[i + 1] == u'\n')
            ++i;
        append(start, i + 1);
        start = i + 1;
    }
    // The last line: the rest of the text, or the empty line after a final break.
    append(start, size);
}

VChar TextDocument::characterAt(int position) const
{
    if (position < 0 || position >= m_content.size())
        return VChar();
    return m_content.at(position);
}

TextBlock TextDocument::findBlockByNumber(int number) const
{
    if (number < 0 || number >= m_blocks.size())
        return TextBlock();
    return m_blocks.at(number).block;
}

int TextDocument::userState(int number) const
{
    if (number < 0 || number >= m_blocks.size())
        return -1;
    return m_blocks.at(number).userState;
}

void TextDocument::setUserState(int number, int state)
{
    if (number < 0 || number >= m_blocks.size())
        return;
    // The state is kept beside the block in the list, not inside the TextBlock, so copies handed
    // out earlier read the new value as well.
    m_blocks[number].userState = state;
}

} // namespace Utils
