// Record caches without a server: one shared current record and cache state behind the
// class family, a clear error instead of a crash for a cache without a session, and the index
// of integer keys against a model.

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/cache/ASCache.h"
#include "sqlrel/cache/ASSimpleCache.h"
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

// The index under inserts, replacements and erases in random order, against a std::map: keys
// of one and two columns from a small range, so that probes collide, wrap around the end of
// the table and cross the entries that erases move back. After every step each key of the
// range is found exactly when the model holds it, with the image last given for it.
TEST(CacheKeyIndex, FindsWhatTheModelHoldsAfterEveryInsertAndErase) {
    // The image of a one-column record holding n; which image was found is read back by
    // assigning it.
    struct Record : ASDomain {
        Record() { AddColumn(a, v); }
        int Of(const ASDomain::ValueImage& image) {
            AssignImage(image);
            return static_cast<int>(v);
        }
        ASInt v;
        ASAttribute a{Str("v")};
    };
    std::vector<std::unique_ptr<Record>> records;
    auto imageOf = [&records](int n) {
        records.push_back(std::make_unique<Record>());
        records.back()->v = Int(n);
        return ASDomain::ValueImage(*records.back());
    };
    auto keyOf = [](int k) {
        ASDomain::IntegerKey key;
        key.count = k % 2 ? 1 : 2;
        key.values[0] = k / 2 - 50;
        key.values[1] = -k;
        return key;
    };
    const int kKeys = 200;
    ASSimpleCache::KeyIndex index;
    std::map<int, int> model;  // key number -> the number its image holds
    Record probe;
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        const int k = static_cast<int>(random() % kKeys);
        if (random() % 3 == 0) {
            index.Erase(keyOf(k));
            model.erase(k);
        } else {
            index.Insert(keyOf(k), imageOf(step));
            model[k] = step;
        }
        if (step == 1999) {  // everything goes, as when the cache is cleared
            index.Clear();
            model.clear();
        }
        for (int j = 0; j < kKeys; ++j) {
            const ASDomain::ValueImage* found = index.Find(keyOf(j));
            const auto expected = model.find(j);
            ASSERT_EQ(found != nullptr, expected != model.end()) << "step " << step << ", key " << j;
            if (found) {
                ASSERT_EQ(probe.Of(*found), expected->second) << "step " << step << ", key " << j;
            }
        }
    }
}

}  // namespace
