#pragma once

// The key of the settings database in every installation, and of the workspace databases
// while no start-up password is set. Settings files move between installations by export
// and import, so it never changes.
inline constexpr char kBuiltInDatabaseKey[] = "Velmoran-Kelvor\u00a71977";
