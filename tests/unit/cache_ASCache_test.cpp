// Record caches without a server: one shared current record and cache state behind the
// class family, and a clear error instead of a crash for a cache without a session.

#include <string>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/cache/ASCache.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASVStr.h"

namespace {

class Pair : public ASCache {
  public:
    explicit Pair(ASSession* s) : ASDomain(Str("pair"), Str("Pair")), ASSimpleCache(s, 1), ASCache(s, 1) {
        AddColumn(aId, id);
        AddColumn(aName, name);
    }

    ASInt id;
    ASVStr name{20};
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
    ASAttribute aName{Str("name"), Str("Name"), 0, 0};
};

TEST(CacheFamily, OneSharedRecordAndCacheStateBehindBothPaths) {
    Pair p(nullptr);
    ASInsertableCache& in = p;
    ASUpdatableCache& up = p;
    EXPECT_EQ(static_cast<ASSimpleCache*>(&in), static_cast<ASSimpleCache*>(&up));
    EXPECT_EQ(static_cast<ASDomain*>(&in), static_cast<ASDomain*>(&up));
    EXPECT_EQ(std::string(static_cast<ASDomain&>(p).Name().str()), "pair");
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(p.ArchiveMode(), 1);
    EXPECT_EQ(p.IsCaching(), 1);
    EXPECT_EQ(p.ReadOnlyGets(), 0);

    // CacheOff through one path is seen through the other; it clears through ASCache's slot.
    p.SetReadOnlyGets(1);
    p.id = Int(4);
    p.name = "x";
    in.CacheOff();
    EXPECT_EQ(up.IsCaching(), 0);
    EXPECT_EQ(p.ReadOnlyGets(), 0);
    EXPECT_TRUE(p.id.IsNull());
    EXPECT_TRUE(p.name.IsNull());
    EXPECT_EQ(up.Size(), 0);
    up.CacheOn();
    EXPECT_EQ(in.IsCaching(), 1);
}

TEST(CacheFamily, WithoutASessionEveryDatabaseOperationThrows) {
    Pair p(nullptr);
    p.id = Int(1);
    const char* text = "There is no session for cache. ";
    auto thrown = [](auto f) {
        try {
            f();
        } catch (const AException& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(thrown([&] { p.Get(-1); }), text);
    EXPECT_EQ(thrown([&] { p.Get(0); }), text);
    EXPECT_EQ(thrown([&] { p.Get(static_cast<ASDomain&>(p)); }), text);
    EXPECT_EQ(thrown([&] { p.PreFetch(); }), text);
    EXPECT_EQ(thrown([&] { p.Insert(); }), text);
    EXPECT_EQ(thrown([&] { p.Delete(); }), text);
    EXPECT_EQ(thrown([&] { p.Put(); }), text);
    EXPECT_EQ(p.Size(), 0);
}

}  // namespace
