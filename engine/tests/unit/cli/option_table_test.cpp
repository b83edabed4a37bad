#include "cli/option_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/serve_setup.h"
#include "worker/serve_loop.h"

namespace velmar::cli {
namespace option_table_test {

std::vector<std::string> option_names(const CommandSpec& command) {
    std::vector<std::string> names;
    for (const ArgumentSpec& argument : command.arguments) {
        if (argument.is_option()) names.push_back(argument.name);
    }
    return names;
}

TEST(OptionTable, DeclaresTheNineteenCommandsInOrder) {
    const std::vector<std::string> expected = {
        "presets", "analyze", "verify-export", "review-master", "resonances", "master", "smart-verify",
        "serve", "encode", "repair", "repair-scan", "repair-learn-noise", "repair-suggest-clip",
        "repair-measure-dynamics", "repair-analyze-alignment", "stem-sum", "repair-source-check",
        "artifact-scan", "repair-spectrogram"};
    std::vector<std::string> names;
    for (const CommandSpec& command : command_table()) names.push_back(command.name);
    EXPECT_EQ(names, expected);
}

TEST(OptionTable, HelpLineOfEachCommandAndOption) {
    struct Case {
        std::string command;
        std::string option;  // empty = the sub-command's own help line
        std::string help;
    };
    const std::vector<Case> cases = {
        {"presets", "", ""},
        {"analyze", "", ""},
        {"verify-export", "", "check the final encoded audio file"},
        {"review-master", "", "review the entire rendered master against its source"},
        {"resonances", "", "find persistent narrow resonances (static counterpart to Smoothness)"},
        {"resonances", "--min-persistence", "0-1; 0.35 = a long section, 0.55 = most of the track"},
        {"master", "", ""},
        {"smart-verify", "", "check resolved Smart settings without writing audio"},
        {"serve", "", "persistent render worker (stdin/stdout JSON)"},
        {"encode", "", "encode a finished render"},
        {"repair", "", "apply restoration tools to a region"},
        {"repair-scan", "", "detect restoration candidates for user review"},
        {"repair-learn-noise", "", "capture a static noise profile from a region"},
        {"repair-suggest-clip", "", "suggest a De-clip threshold (dBFS) for a region"},
        {"repair-measure-dynamics", "", "report how over-compressed a source is"},
        {"repair-analyze-alignment", "", "detect polarity and L/R timing defects"},
        {"stem-sum", "", "load, check and sum a stem set to one file"},
        {"repair-source-check", "", "report source bandwidth, clipping and true peak"},
        {"artifact-scan", "", "map repairable flutter, resonance, stereo, granular and clipping artifacts"},
        {"repair-spectrogram", "", "log-frequency spectrogram (base64 uint8) of a region"},
    };
    for (const Case& c : cases) {
        const CommandSpec* command = find_command(c.command);
        ASSERT_NE(command, nullptr) << c.command;
        if (c.option.empty()) {
            EXPECT_EQ(command->help, c.help) << c.command;
        } else {
            ASSERT_NE(command->find_argument(c.option), nullptr) << c.option;
            EXPECT_EQ(command->find_argument(c.option)->help, c.help) << c.command << " " << c.option;
        }
    }
}

TEST(OptionTable, OptionCountsMatchTheDeclarations) {
    EXPECT_EQ(find_command("master")->option_count(), 110u);
    EXPECT_EQ(find_command("smart-verify")->option_count(), 112u);
    EXPECT_EQ(find_command("repair")->option_count(), 57u);
    EXPECT_EQ(find_command("presets")->arguments.size(), 0u);
    EXPECT_EQ(find_command("serve")->arguments.size(), 0u);
}

TEST(OptionTable, MasterDeclarationOrderAtTheEdges) {
    const std::vector<std::string> names = option_names(*find_command("master"));
    ASSERT_EQ(names.size(), 110u);
    const std::vector<std::string> head = {"--processing-revision", "--stems", "--stereo-stem-eq", "--target",
                                           "--preset", "--intensity", "--compression", "--comp-mode"};
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8), head);
    const std::vector<std::string> tail = {"--fade-in", "--fade-out", "--fade-in-shape", "--fade-out-shape",
                                           "--trim-start", "--trim-end", "--bitdepth", "--output-sample-rate",
                                           "--target-lufs"};
    EXPECT_EQ(std::vector<std::string>(names.end() - 9, names.end()), tail);
    // Positionals follow the first option, as declared.
    const auto& arguments = find_command("master")->arguments;
    EXPECT_EQ(arguments[1].name, "input");
    EXPECT_EQ(arguments[2].name, "output");
}

TEST(OptionTable, RepairDeclarationOrderPlacesTheToolAmounts) {
    const std::vector<std::string> names = option_names(*find_command("repair"));
    ASSERT_EQ(names.size(), 57u);
    const auto at = [&](const std::string& name) {
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    EXPECT_EQ(at("--start"), 0);
    EXPECT_EQ(at("--end"), 1);
    EXPECT_EQ(at("--de-click"), 2);
    EXPECT_EQ(at("--transient-reconstruct"), 11);
    EXPECT_EQ(at("--uncompress"), at("--align-delay") + 1);
    EXPECT_EQ(at("--spectral"), at("--clip-iterative") + 1);
    EXPECT_EQ(at("--dropout"), 55);
    EXPECT_EQ(at("--mouth-click"), 56);
}

TEST(OptionTable, DestinationNamesAreUniqueAndDerivedFromTheLongName) {
    EXPECT_EQ(destination_name("--trim-start"), "trim_start");
    EXPECT_EQ(destination_name("--stems"), "stems_json");
    EXPECT_EQ(destination_name("--color-drive-2x"), "color_drive_2x");
    for (const CommandSpec& command : command_table()) {
        std::set<std::string> seen;
        for (const ArgumentSpec& argument : command.arguments) {
            EXPECT_TRUE(seen.insert(argument.dest).second) << command.name << " " << argument.dest;
            EXPECT_NE(argument.dest, "cmd");
            EXPECT_NE(argument.dest, "smart_verify");
            if (argument.is_option()) {
                EXPECT_EQ(argument.name.rfind("--", 0), 0u) << argument.name;
                EXPECT_EQ(argument.dest, destination_name(argument.name));
            }
        }
    }
}

TEST(OptionTable, DefaultsHaveTheOptionsType) {
    for (const CommandSpec& command : command_table()) {
        for (const ArgumentSpec& argument : command.arguments) {
            const text::Json& value = argument.default_value;
            SCOPED_TRACE(command.name + " " + argument.name);
            switch (argument.kind) {
                case ArgumentKind::Positional:
                    EXPECT_TRUE(argument.required);
                    break;
                case ArgumentKind::Float:
                    EXPECT_TRUE(value.is_null() || value.is_number_float());
                    break;
                case ArgumentKind::Int:
                    EXPECT_TRUE(value.is_number_integer());
                    break;
                case ArgumentKind::Text:
                    EXPECT_TRUE(argument.required ? value.is_null() : value.is_string());
                    break;
                case ArgumentKind::Flag:
                    EXPECT_EQ(value, text::Json(false));
                    break;
                case ArgumentKind::OnOff:
                    EXPECT_TRUE(value.is_boolean());
                    break;
            }
            if (!argument.choices.empty() && !value.is_null()) {
                EXPECT_NE(std::find(argument.choices.begin(), argument.choices.end(), value), argument.choices.end());
            }
        }
    }
}

TEST(OptionTable, NonFinitePolicyRefusesOnlyTheMeasuringCommands) {
    const std::set<std::string> refusing = {"analyze", "verify-export", "review-master", "repair-scan",
                                            "artifact-scan"};
    for (const CommandSpec& command : command_table()) {
        EXPECT_EQ(command.policy == text::NonFinitePolicy::Refuse, refusing.count(command.name) == 1) << command.name;
    }
}

TEST(OptionTable, OptionDefaultsCoverEveryMasterOption) {
    const text::Json defaults = option_defaults("master");
    EXPECT_EQ(defaults.size(), 110u);
    EXPECT_FALSE(defaults.contains("input"));
    EXPECT_EQ(defaults.at("stems_json"), "");
    EXPECT_EQ(defaults.at("precision_json"), "{}");
    EXPECT_EQ(defaults.at("dc_remove"), true);
    EXPECT_EQ(defaults.at("saturator_oversample"), 2);
    EXPECT_TRUE(defaults.at("intensity").is_number_float());
    EXPECT_THROW(option_defaults("no-such-command"), std::out_of_range);
}

// Every on/off option of a worker request follows one rule, whatever its command-line form
// (a 0/1 switch, a --x/--no-x pair, a flag): true and false or 1 and 0, and nothing else.
TEST(ServeSetup, EveryOnOffOptionTakesTrueFalseOneAndZero) {
    const master::WorkerSetup setup = serve_setup();
    std::set<std::string> on_off;
    for (const ArgumentSpec& argument : master_arguments()) {
        const bool switch_option = argument.kind == ArgumentKind::Int &&
                                   argument.choices == std::vector<text::Json>{text::Json(0), text::Json(1)};
        if (switch_option || argument.kind == ArgumentKind::OnOff || argument.kind == ArgumentKind::Flag) {
            on_off.insert(argument.dest);
        }
    }
    for (const char* name : {"dc_remove", "true_peak_lock", "stereo_stem_eq", "loudness_enabled", "saturator_multiband"}) {
        EXPECT_TRUE(on_off.count(name)) << name;
    }
    std::size_t checked = 0;
    for (const master::RequestOption& option : setup.options) {
        if (!on_off.count(option.name)) continue;
        ++checked;
        SCOPED_TRACE(option.name);
        for (const text::Json& good : {text::Json(true), text::Json(false), text::Json(1), text::Json(0)}) {
            EXPECT_EQ(master::request_value_error(option, good), "") << good.dump();
        }
        EXPECT_EQ(master::request_value_error(option, "1"),
                  "request value '" + option.name + "' must be an integer or true or false");
    }
    EXPECT_EQ(checked, on_off.size());
}

}  // namespace
}  // namespace velmar::cli
