#pragma once
// Whether the application opens by itself at login, as the settings pages show it.

enum class QelLoginItemState { off, on, needsApproval, unavailable };
