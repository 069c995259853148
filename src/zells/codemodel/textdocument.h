#pragma once

// Utils::TextDocument: the editor text of one open document as the language
// server holds it: the whole text, its line blocks, the client's version, a
// modified flag and a user state per block. Utils::TextBlock names one line
// block of a document.
//
// - A line feed, a carriage return and line feed pair, or a lone carriage
//   return ends a block (the protocol's three line ends, as the DOM counts
//   lines); the break belongs to the block it ends. A text that ends with a
//   break has a last, empty block after it, and an empty text has no block at
//   all. setPlainText rebuilds every block, so user states and revisions set
//   before are lost.
// - A document is not copied: it lives in a shared pointer that the code
//   model, the copies of its open documents and text synchronisation share.
// - The document's own operations take no lock. Whoever reads or changes the
//   text or the version of a document another thread may reach holds
//   mutex() around the access; with the code-model mutex it is taken second.
// - A TextBlock is a snapshot: it keeps the position, length and number it
//   was copied with, and its document pointer is valid while the document
//   lives.
//
//   auto doc = std::make_shared<Utils::TextDocument>();
//   { VMutexLocker lock(doc->mutex()); doc->setVersion(3); doc->setPlainText(text); }

#include "vyr/core/vlist.h"
#include "vyr/core/vmutex.h"
#include "vyr/core/vstring.h"

#include <optional>

namespace Utils {

class TextDocument;

class TextBlock
{
public:
    // The invalid block: no document, block number -1.
    TextBlock() = default;

    bool isValid() const { return m_document != nullptr; }

    TextDocument *document() const { return m_document; }
    void setDocument(TextDocument *document) { m_document = document; }
    int revision() const { return m_revision; }
    void setRevision(int revision) { m_revision = revision; }
    int position() const { return m_position; }
    void setPosition(int position) { m_position = position; }
    int length() const { return m_length; }
    void setLength(int length) { m_length = length; }
    int blockNumber() const { return m_blockNumber; }
    void setBlockNumber(int blockNumber) { m_blockNumber = blockNumber; }

    // The neighbours in the document as it stands now; the invalid block past
    // either end and for an invalid block.
    TextBlock next() const;
    TextBlock previous() const;

    // The document's user state of this block's number; -1 for an invalid
    // block. Setting it on an invalid block does nothing.
    int userState() const;
    void setUserState(int state);

    // The document's current text from this block's position with its length
    // (its line break included); empty for an invalid block.
    VString text() const;

    // Same document and same block number; the other members do not count.
    friend bool operator==(const TextBlock &a, const TextBlock &b)
    {
        return a.m_document == b.m_document && a.m_blockNumber == b.m_blockNumber;
    }
    friend bool operator!=(const TextBlock &a, const TextBlock &b) { return !(a == b); }

private:
    TextDocument *m_document = nullptr;
    int m_revision = 0;
    int m_position = 0;
    int m_length = 0;
    int m_blockNumber = -1;
};

class TextDocument
{
public:
    TextDocument() = default;
    explicit TextDocument(const VString &text);
    TextDocument(const TextDocument &) = delete;
    TextDocument &operator=(const TextDocument &) = delete;

    // Replaces the text and rebuilds the blocks; the version and the
    // modified flag stay.
    void setPlainText(const VString &text);
    VString toPlainText() const { return m_content; }

    // The code unit at `position`; a null character outside the text.
    VChar characterAt(int position) const;
    int characterCount() const { return int(m_content.size()); }

    // A copy of the block; the invalid block when `number` is out of range.
    // Line numbers and block numbers are the same.
    TextBlock findBlockByNumber(int number) const;
    TextBlock findBlockByLineNumber(int number) const { return findBlockByNumber(number); }
    TextBlock begin() const { return firstBlock(); }
    TextBlock firstBlock() const { return findBlockByNumber(0); }
    TextBlock lastBlock() const { return findBlockByNumber(blockCount() - 1); }

    std::optional<int> version() const { return m_version; }
    void setVersion(std::optional<int> version) { m_version = version; }
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // -1 when `number` is out of range; setting one out of range does nothing.
    int userState(int number) const;
    void setUserState(int number, int state);

    VMutex *mutex() const { return &m_mutex; }

private:
    int blockCount() const { return int(m_blocks.size()); }

    struct Block
    {
        TextBlock block;
        int userState = -1;
    };

    VList<Block> m_blocks;
    VString m_content;
    bool m_modified = false;
    std::optional<int> m_version;
    mutable VMutex m_mutex;
};

} // namespace Utils
