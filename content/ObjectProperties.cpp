/*
 * Collects the controls of a properties list and then hands them to a container in one batch.
 */
#include "content/ObjectProperties.h"

#include "base/TLabel.h"
#include "controls/Control.h"
#include "paramtree/ParamList.h"

namespace QELcontent {

ControlContainer::OwnedControls propertyControls(QELapi::ParamList& properties) {
  const TLabel name("controls");
  // Null when no list of descriptions comes back; the search then turns to the direct children of
  // the properties.
  QELapi::ParamList* described = ParamList::asList(
      properties.getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(&name)));
  return described ? ControlContainer::describedControls(*described) : ControlContainer::controlsOf(properties);
}

void addPropertyControls(ControlContainer& container, QELapi::ParamList& properties) {
  ControlContainer::OwnedControls controls = propertyControls(properties);
  container.addControls(controls, true);
}

}  // namespace QELcontent
