#pragma once

// OwningItem: the base of every element that owns other elements and lives in
// a shared pointer of its own (files, script expressions, comment tables,
// file-location nodes, load records, environments, universes, mock owners).
//
// An owning item carries a revision drawn from one process-wide counter, the
// revision it was copied from, three times (creation, last data update,
// freezing) and a list of error messages keyed by path. The error list and the
// repeat counts are guarded by the owner's lock; readers take a copy-on-write
// snapshot under the lock and release it before calling visitors.
//
// Some owners are made by the hundred thousand (the nodes of a file-location
// tree) and most never lock, never record an error, are never frozen, are
// never updated after they were made and are no copies: the lock, the error
// tables, the freezing time, a last data update later than the creation and
// the source revision of a copy are kept in a block made on first use, and the
// creation time is kept as milliseconds, so an owner that needs none of them
// costs 32 bytes (the pointer on that block is the only field written after
// construction, and it is written once).

#include "zeldom/vzeldombase.h"
#include "zeldom/vzeldomerrormessage.h"

#include "vyr/core/vdatetime.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vmultimap.h"

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

namespace VZelJS {
namespace Dom {

class OwningItem : public DomBase
{
public:
    virtual ~OwningItem();

    // The next value of the process-wide revision counter.
    static int nextRevision();

    Path pathFromOwner(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    DomItem containingObject(const DomItem &self) const override;

    // A new owning item that copies this one, for a new revision.
    virtual std::shared_ptr<OwningItem> doCopy(const DomItem &self) const = 0;
    virtual int revision() const;
    virtual VDateTime lastDataUpdateAt() const;
    virtual void refreshedDataAt(VDateTime tNew);
    virtual bool frozen() const;
    virtual bool freeze();
    virtual void addError(const DomItem &self, ErrorMessage &&msg);
    virtual bool iterateSubOwners(const DomItem &self,
                                  FunctionRef<bool(const DomItem &owner)> visitor) const;

    // The revision this owner was copied from; 0 for an owner that is no copy.
    int derivedFrom() const;
    VDateTime createdAt() const { return unpackTime(m_createdAt); }
    // The epoch until the owner is frozen.
    VDateTime frozenAt() const;

    // Stores the message under its path unless the same message is stored
    // already; returns whether it was stored.
    bool addErrorLocal(ErrorMessage &&msg);
    // Removes the stored messages (and their repeat counts).
    void clearErrors(const ErrorGroups &groups = ErrorGroups());
    // Visits the stored messages (snapshot; the lock is not held meanwhile).
    bool iterateErrors(const DomItem &self,
                       FunctionRef<bool(const DomItem &source, const ErrorMessage &msg)> visitor,
                       const Path &inPath = Path()) const;
    VMultiMap<Path, ErrorMessage> localErrors() const;

    // The owner's lock, made on first use; it lives as long as the owner.
    std::mutex &mutex() const;

protected:
    explicit OwningItem(int derivedFrom = 0);
    OwningItem(int derivedFrom, const VDateTime &lastDataUpdateAt);
    // For owners that read the current time themselves (a cheaper clock where
    // they are made in large numbers): created and last updated at the times
    // given.
    OwningItem(int derivedFrom, const VDateTime &createdAt, const VDateTime &lastDataUpdateAt);
    // Copies the data of another owner under its lock; the copy gets a new
    // revision and creation time, and remembers the source's revision.
    OwningItem(const OwningItem &o);
    OwningItem &operator=(const OwningItem &) = delete;
    // Frees the block of rare data now (the destructor does it otherwise):
    // for owners whose memory goes back without their destructor running.
    // The owner keeps no lock, errors or times of that block afterwards.
    void releaseExtra() noexcept;

private:
    // The lock, the error tables (with their repeat counts), the time of
    // freezing, the last data update and the source revision.
    struct Extra;
    // Made on first use, by whichever thread comes first, with the creation
    // time as the last data update and no source revision.
    Extra &extra() const;
    // Keeps the last data update and the source revision given at
    // construction in the block (made here). The constructors call it only
    // when they are not those a new block starts with.
    void keepUpdateAndSource(int derivedFrom, vint64 lastDataUpdateAt);

    // A time as milliseconds since the epoch; the invalid time as the
    // smallest value (no valid time of interest is that far in the past).
    static vint64 packTime(const VDateTime &t)
    {
        return t.isValid() ? t.toMSecsSinceEpoch() : invalidTime;
    }
    static VDateTime unpackTime(vint64 t)
    {
        return t == invalidTime ? VDateTime() : VDateTime::fromMSecsSinceEpoch(t, Vyr::UTC);
    }
    static constexpr vint64 invalidTime = std::numeric_limits<vint64>::min();

    mutable std::atomic<Extra *> m_extra{nullptr};
    vint64 m_createdAt;
    int m_revision;
};

} // namespace Dom
} // namespace VZelJS
