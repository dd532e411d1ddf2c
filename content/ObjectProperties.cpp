#include "content/ObjectProperties.h"

#include "base/TLabel.h"
#include "paramtree/ParamList.h"

namespace QELcontent {

void addPropertyControls(ControlContainer& container, QELapi::ParamList& properties) {
  const TLabel name("controls");
  QELapi::ParamList* described = ParamList::asList(
      properties.getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(&name)));
  if (described) {
    container.addFromDescriptions(*described, true);
  } else {
    container.addFromParamList(properties, true);
  }
}

}  // namespace QELcontent
