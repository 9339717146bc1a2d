// The FIS-B store: filing uplinks, keeping products for their keep time, the centre of a
// product's graphics.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/records/fisb_store.h"

namespace fisb_store_test {

QelFisbProduct product(const std::string& key, double heard, double keep) {
  QelFisbProduct p;
  p.key = key;
  p.lastHeard = QelDate{heard};
  p.keepSeconds = keep;
  return p;
}

TEST(FisbStore, UplinksAreCountedAndMakeNoProductYet) {
  QelFisbStore store;
  QelUatUplink first, second;
  first.received = QelDate{20};
  first.bytesUsed = 3;
  second.received = QelDate{10};
  second.bytesUsed = 1;
  EXPECT_TRUE(store.ingest(first).empty());
  EXPECT_TRUE(store.ingest(second).empty());
  EXPECT_EQ(store.uplinkCount, 2);
  EXPECT_EQ(store.uplinkBytes, 4);
  EXPECT_EQ(store.lastUplink, QelDate{20});  // a late uplink does not move it back
  EXPECT_EQ(store.revision, 0u);
}

TEST(FisbStore, PruneDropsProductsPastTheirKeepTime) {
  QelFisbStore store;
  store.file(product("metar KSEA", 0, 100));
  store.file(product("tfr 1", 0, 1000));
  EXPECT_FALSE(store.prune(QelDate{100}));  // exactly the keep time stays
  EXPECT_TRUE(store.prune(QelDate{101}));
  EXPECT_EQ(store.products.count("tfr 1"), 1u);
  store.file(product("tfr 1", 500, 1000));  // heard again: kept longer
  EXPECT_FALSE(store.prune(QelDate{1400}));
}

TEST(FisbProduct, GraphicsCentreIsTheMiddleOfAllVertices) {
  QelFisbProduct p;
  EXPECT_FALSE(p.graphicsCentre());
  p.graphics.push_back({});
  EXPECT_FALSE(p.graphicsCentre());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  p.graphics.push_back({{{10, -100}, {12, -90}, {nan, 0}}});
  p.graphics.push_back({{{14, -95}}});
  EXPECT_EQ(p.graphicsCentre(), (QelLocation{12, -95}));
}

}  // namespace fisb_store_test
