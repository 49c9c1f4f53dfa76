#pragma once
// The maps area itself.
