// The instance dialogs interface over recording windows registered as the
// dialogs library registers its own.
#include "content/InstanceInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/Instance.h"
#include "tests/TestSupport.h"
#include "tests/content/ContentModelTestSupport.h"

namespace {

using QELcontent::InstanceWindow;

// Outlives the windows that write to it: a window deletes itself in destroy(), yet its last entry
// and the drop of alive can still be checked afterwards.
struct Record {
  std::vector<std::string> calls;
  int32_t alive = 0;
};

class RecordingWindow final : public InstanceWindow {
 public:
  RecordingWindow(Record* record, Kind kind, uint32_t madeStyle)
      : style(madeStyle), m_record(record), m_kind(kind) {
    ++m_record->alive;
  }
  void destroy() override {
    --m_record->alive;
    m_record->calls.push_back("destroy");
    delete this;
  }
  Kind kind() const override { return m_kind; }
  void createChild(void* parentWindow) override {
    parent = parentWindow;
    m_record->calls.push_back("show");
  }
  void hide() override { m_record->calls.push_back("hide"); }
  void setInstance(Instance* i) override { instance = i; }
  void setApi(QELcontent::InstanceHost* a) override { api = a; }
  void setUnit(int32_t index, double factor, TLabelArg name) override {
    // std::to_string writes a double with six decimals, so index 1, factor 3.0 and name m are
    // logged as "unit 1 3.000000 m".
    m_record->calls.push_back("unit " + std::to_string(index) + " " + std::to_string(factor) + " " +
                              qeltest::text(name));
  }

  uint32_t style;
  Instance* instance = nullptr;
  QELcontent::InstanceHost* api = nullptr;
  void* parent = nullptr;

 private:
  Record* m_record;
  Kind m_kind;
};

class RecordingWindows final : public QELcontent::InstanceWindows {
 public:
  InstanceWindow* makeSelectionDialog(const Units& units, uint32_t style) override {
    // Reading the factor during making shows whether units set before there was a window are
    // already there when one is made.
    factorAtMaking = units.getFactor(1);
    return new RecordingWindow(&record, InstanceWindow::kSelection, style);
  }
  InstanceWindow* makeParametersWindow(const Units&) override {
    return new RecordingWindow(&record, InstanceWindow::kParameters, 0);
  }
  Record record;
  double factorAtMaking = 0;
};

class InstanceInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { QELcontent::InstanceWindows::registerImplementation(&windows); }
  void TearDown() override { QELcontent::InstanceWindows::registerImplementation(nullptr); }

  RecordingWindow* current() const { return static_cast<RecordingWindow*>(face->window()); }

  // Declared before face and so destroyed after it: a window that face still owns at that point
  // writes to windows.record while being destroyed.
  RecordingWindows windows;
  QELbase::Owned<InstanceInterface> face{QEL_NEW InstanceInterface()};
  void* const parent = reinterpret_cast<void*>(0x1234);
};

TEST_F(InstanceInterfaceTest, AWindowKindIsReusedUntilAShowOfTheOtherKindReplacesIt) {
  EXPECT_EQ(face->window(), nullptr);
  EXPECT_EQ(face->hide(), 0);
  EXPECT_EQ(face->show(parent, 7), 0);
  EXPECT_EQ(face->window(), nullptr);

  // The bit above the low half does not keep this value from choosing a selection dialog, and the
  // window receives the whole word as its style.
  EXPECT_EQ(face->show(parent, 0x10001), 0);
  RecordingWindow* selection = current();
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->kind(), InstanceWindow::kSelection);
  EXPECT_EQ(selection->style, 0x10001u);
  EXPECT_EQ(selection->parent, parent);
  // Mode 4 is a selection dialog too: the first one stays, with its style.
  face->hide();
  face->show(parent, 4);
  EXPECT_EQ(current(), selection);
  EXPECT_EQ(selection->style, 0x10001u);
  // A mode naming no window keeps the current one.
  face->show(parent, 9);
  EXPECT_EQ(current(), selection);
  face->show(parent, 2);
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->kind(), InstanceWindow::kParameters);
  EXPECT_EQ(windows.record.alive, 1);
  // Mode 9 accounts for the third show: it makes nothing but shows the current window again. For
  // mode 2 the old window is destroyed before the new one is shown.
  EXPECT_EQ(windows.record.calls,
            (std::vector<std::string>{"show", "hide", "show", "show", "destroy", "show"}));
  face.reset();
  EXPECT_EQ(windows.record.alive, 0);
}

TEST_F(InstanceInterfaceTest, WithoutTheDialogsNothingIsShown) {
  QELcontent::InstanceWindows::registerImplementation(nullptr);
  for (uint32_t mode : {1u, 2u, 4u}) EXPECT_EQ(face->show(parent, mode), 0);
  EXPECT_EQ(face->window(), nullptr);
  EXPECT_EQ(face->hide(), 0);
}

TEST_F(InstanceInterfaceTest, UnitsReachTheWindowAndOnlyIndexesOneToThreeCount) {
  const QELapi::TextRef metres("m");
  // No window exists yet, so the unit is only stored: the call is missing from the log below, and
  // 2.5 turns up as the factor at making.
  EXPECT_EQ(face->setUnit(1, 2.5, &metres), 0);
  face->show(parent, 1);
  EXPECT_EQ(windows.factorAtMaking, 2.5);
  struct Case {
    int32_t index;
    int32_t result;
  };
  // The bounds 1 and 3 are tried with their neighbours 0 and 4; a refused index returns -1 and
  // adds nothing to the log.
  for (const Case& c : {Case{0, -1}, Case{1, 0}, Case{3, 0}, Case{4, -1}, Case{-1, -1}}) {
    EXPECT_EQ(face->setUnit(c.index, 3.0, &metres), c.result) << c.index;
  }
  EXPECT_EQ(face->units().getFactor(3), 3.0);
  EXPECT_EQ(qeltest::text(face->units().getName(1)), "m");
  // A null name is accepted and reaches the window as empty text, hence the trailing space in the
  // last log entry.
  EXPECT_EQ(face->setUnit(2, 0.5, nullptr), 0);
  EXPECT_EQ(windows.record.calls,
            (std::vector<std::string>{"show", "unit 1 3.000000 m", "unit 3 3.000000 m", "unit 2 0.500000 "}));
}

TEST_F(InstanceInterfaceTest, OnlyLiveInstancesAreTakenAndTheyBringTheirApiObject) {
  qeltest::FakeHost host, other;
  QELbase::Owned<Instance> instance(QEL_NEW Instance());
  instance->setAPI(&host);
  // Two hosts tell the sources apart: other is set on the interface directly, host arrives with
  // the instance and replaces it.
  face->setAPI(&other);
  face->show(parent, 2);
  EXPECT_EQ(current()->api, &other);

  face->setInstance(instance.get());
  EXPECT_EQ(face->instance(), instance.get());
  EXPECT_EQ(face->api(), &host);
  EXPECT_EQ(current()->instance, instance.get());
  EXPECT_EQ(current()->api, &host);

  // Null clears the instance and keeps the API object.
  face->setInstance(nullptr);
  EXPECT_EQ(face->instance(), nullptr);
  EXPECT_EQ(current()->instance, nullptr);
  EXPECT_EQ(face->api(), &host);

  // A copy is live too; a destroyed instance and a host's own object are not.
  QELbase::Owned<QELapi::Param> copy(instance->clone());
  face->setInstance(static_cast<Instance*>(copy.get()));
  EXPECT_EQ(face->instance(), copy.get());
  Instance* gone = instance.get();
  instance.reset();
  // Only the address is left of this instance. Refusing it also clears the copy taken just before,
  // instead of keeping it.
  face->setInstance(gone);
  EXPECT_EQ(face->instance(), nullptr);
  alignas(Instance) unsigned char hostObject[sizeof(Instance)] = {};
  face->setInstance(reinterpret_cast<QELapi::Instance*>(hostObject));
  EXPECT_EQ(face->instance(), nullptr);

  // A window made later gets the instance.
  face->setInstance(static_cast<Instance*>(copy.get()));
  // The window so far is a parameters window, so mode 1 replaces it, and the new one must be given
  // the instance again.
  face->show(parent, 1);
  EXPECT_EQ(current()->instance, copy.get());
}

TEST_F(InstanceInterfaceTest, EachOptionSlotKeepsItsOwnWord) {
  EXPECT_EQ(face->setOption1(11), 0);
  EXPECT_EQ(face->setOption2(22), 0);
  EXPECT_EQ(face->setOption3(33), 0);
  EXPECT_EQ(face->setOption4(44), 0);
  // Slots count from 0: option(0) holds what setOption1 stored, 11 * (0 + 1) = 11, and option(3)
  // holds 44 from setOption4.
  for (int32_t i = 0; i < InstanceInterface::kOptionCount; ++i)
    EXPECT_EQ(face->option(i), uint32_t(11 * (i + 1)));
  EXPECT_EQ(face->window(), nullptr);
}

}  // namespace
