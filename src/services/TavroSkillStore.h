#pragma once

namespace tavro {

// Skills are never stored: the list in use is always TavroSkill::builtIns(). The store
// exists so the composition root can hand it out like the other stores.
class TavroSkillStore {};

} // namespace tavro
